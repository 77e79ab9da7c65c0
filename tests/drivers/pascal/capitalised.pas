{ The recording driver with its entries exported as a Pascal programmer
  writes them, Setup, Open, Close and Readin: the export clause takes each
  name as spelled, where the names must be setup, open, close and readin. }
library Capitalised;

{$mode delphi}

uses
  Recorder;

procedure Setup(First, Second: LongInt);
begin
  RecordCall('setup', First, Second);
end;

procedure Open(Number: LongInt);
begin
  RecordCall('open', Number);
end;

procedure Close(Number: LongInt);
begin
  RecordCall('close', Number);
end;

function Readin(Number: LongInt): Byte;
begin
  RecordCall('readin', Number);
  Result := AskedReading;
end;

exports
  Setup, Open, Close, Readin;

end.
