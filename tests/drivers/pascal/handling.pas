{ The recording driver, but readin reads through a nil pointer under a
  handler of its own, as a driver probes what may not be there, and gives 1
  ("open") for the access violation it handled. }
library Handling;

{$mode delphi}

uses
  SysUtils, Recorder;

var
  { A variable, so that the compiler cannot know the read will fault. }
  Nowhere: PByte = nil;

procedure setup(First, Second: LongInt);
begin
  RecordCall('setup', First, Second);
end;

procedure open(Number: LongInt);
begin
  RecordCall('open', Number);
end;

procedure close(Number: LongInt);
begin
  RecordCall('close', Number);
end;

function readin(Number: LongInt): Byte;
begin
  RecordCall('readin', Number);
  try
    Result := Nowhere^;
  except
    Result := 1;
  end;
end;

exports
  setup, open, close, readin;

end.
