{ What every Pascal test driver does on a call, as the C ones do: appends it
  as a line ("setup 888 10", "open 5") to the file QUORVEL_DRIVER_LOG names,
  and gives readin's result, QUORVEL_DRIVER_READIN or 0. }
unit Recorder;

{$mode delphi}

interface

procedure RecordCall(const Entry: string; First: LongInt); overload;
procedure RecordCall(const Entry: string; First, Second: LongInt); overload;
function AskedReading: Byte;

implementation

uses
  SysUtils;

procedure AppendLine(const Line: string);
var
  Path: string;
  Log: TextFile;
begin
  Path := GetEnvironmentVariable('QUORVEL_DRIVER_LOG');
  if Path = '' then
    Exit;
  { Opened for each call, so a test reads every line as soon as it is made.
    No I/O error may raise: an exception leaving an entry is a test's subject,
    not the log's. }
  AssignFile(Log, Path);
  {$I-}
  Append(Log);
  if IOResult <> 0 then
    Rewrite(Log);
  if IOResult = 0 then
  begin
    WriteLn(Log, Line);
    CloseFile(Log);
  end;
  InOutRes := 0;
  {$I+}
end;

procedure RecordCall(const Entry: string; First: LongInt);
begin
  AppendLine(Entry + ' ' + IntToStr(First));
end;

procedure RecordCall(const Entry: string; First, Second: LongInt);
begin
  AppendLine(Entry + ' ' + IntToStr(First) + ' ' + IntToStr(Second));
end;

function AskedReading: Byte;
begin
  Result := Byte(StrToIntDef(GetEnvironmentVariable('QUORVEL_DRIVER_READIN'), 0));
end;

end.
