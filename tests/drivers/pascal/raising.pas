{ The recording driver, but the entry that QUORVEL_DRIVER_RAISE_IN names
  (setup, open, close or readin) fails as Pascal code fails: by raising an
  exception, "Relais 5 defekt" for its first argument 5, after the call is
  logged. Nothing in the driver catches it. The entry that
  QUORVEL_DRIVER_HALT_IN names ends the program instead, with Halt(3), as a
  Pascal program may on a fault it cannot go on from. }
library Raising;

{$mode delphi}

uses
  SysUtils, Recorder;

procedure RaiseIfAsked(const Entry: string; Number: LongInt);
begin
  if GetEnvironmentVariable('QUORVEL_DRIVER_HALT_IN') = Entry then
    Halt(3);
  if GetEnvironmentVariable('QUORVEL_DRIVER_RAISE_IN') = Entry then
    raise Exception.Create('Relais ' + IntToStr(Number) + ' defekt');
end;

procedure setup(First, Second: LongInt);
begin
  RecordCall('setup', First, Second);
  RaiseIfAsked('setup', First);
end;

procedure open(Number: LongInt);
begin
  RecordCall('open', Number);
  RaiseIfAsked('open', Number);
end;

procedure close(Number: LongInt);
begin
  RecordCall('close', Number);
  RaiseIfAsked('close', Number);
end;

function readin(Number: LongInt): Byte;
begin
  RecordCall('readin', Number);
  RaiseIfAsked('readin', Number);
  Result := AskedReading;
end;

exports
  setup, open, close, readin;

end.
