{ The recording driver as a board's DLL written in Free Pascal comes, its
  entries in the calling convention that ENTRIES_REGISTER, ENTRIES_STDCALL or
  ENTRIES_CDECL names, or, with none, in the compiler's default (register on
  32-bit Windows; 64-bit Windows has one). }
library Recording;

{$mode delphi}
{$if defined(ENTRIES_REGISTER)}
  {$calling register}
{$elseif defined(ENTRIES_STDCALL)}
  {$calling stdcall}
{$elseif defined(ENTRIES_CDECL)}
  {$calling cdecl}
{$endif}

uses
  Recorder;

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
  Result := AskedReading;
end;

exports
  setup, open, close, readin;

end.
