; The Windows installer of the panel, built by makensis (Debian's nsis) from
; the release's folder; cmake/windows_installer.cmake gives it the defines:
;   VERSION, VERSION4 (as a.b.c.d), BITS (64 or 32), VENDOR, ICON, OUTFILE
;   (and SETUPNAME, its file name),
;   FILES, UNFILES, INUSE and SIZES (the folder's files but the drivers,
;   written out as File and Delete commands, in-use checks of its programs
;   and DLLs, and counts of their sizes), SOURCE (the folder).
;
; It installs per machine, into Program Files\Quorvel demo, or per user,
; into the user's programs folder: the user chooses on a page of its own, or
; with /AllUsers or /CurrentUser; without elevation it is per user. /S
; installs silently, /Modbus with the Modbus driver, and /D=folder (last)
; chooses the folder. A Driver.dll already in the folder that this panel can
; load is the user's board and is left as it is; one it cannot load is set
; aside as Driver.dll.old. The uninstaller removes the install it stands in,
; however it is started, what was installed and nothing else: the drivers
; and the example go only while they are still the ones installed, byte for
; byte. Neither runs while a program of the folder does.

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma
Name "Quorvel demo"
OutFile "${OUTFILE}"
BrandingText "Quorvel demo ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define PRODUCT "Quorvel demo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelDemo"
!if ${BITS} == 64
  !define MACHINE 0x8664
!else
  !define MACHINE 0x014C
!endif
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_MUI
!if ${BITS} == 64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh
!include Sections.nsh

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${VENDOR}"
VIAddVersionKey "OriginalFilename" "${SETUPNAME}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\licenses\quorvel-demo.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE AskAboutTheOtherInstall
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvel-demo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT} now"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-Windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the user's guide"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

LangString DescribePanel ${LANG_ENGLISH} "The panel, quorvel-io for scripts, the simulated board (unless a board's Driver.dll is there already), the user's guide and the licences."
LangString DescribeModbus ${LANG_ENGLISH} "The driver for Modbus boards, on Ethernet or a serial line, in modbus\, with an example modbus.conf. The guide says how to use it."

; ---- Shared by the installer and the uninstaller --------------------------

; Whether a program of the folder runs, or another program holds one of its
; files: Windows lets nobody write to a running program's file or to a
; loaded DLL. Asks the user to close it; silently, or on Cancel, stops with
; status 2 before anything is changed.
!macro InUseFunction UN
Function ${UN}StopWhileInUse
  retry:
    StrCpy $R0 ""
    !include "${INUSE}"
    !insertmacro InUse "Driver.dll"
    !insertmacro InUse "modbus\Driver.dll"
    ${If} $R0 != ""
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running: $INSTDIR\$R0 is in use.$\r$\n$\r$\nClose every ${PRODUCT} window and quorvel-io, then press Retry." /SD IDCANCEL IDRETRY retry
      DetailPrint "$INSTDIR\$R0 is in use: ${PRODUCT} is running. Nothing was changed."
      SetErrorLevel 2
      ${If} ${Silent}
        Quit
      ${EndIf}
      Abort "${PRODUCT} is running: close it, then try again."
    ${EndIf}
FunctionEnd
!macroend

!macro InUse NAME
  ${If} $R0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $R0 "${NAME}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

; $R2 = 1 when the files $R0 and $R1 hold the same bytes, else 0.
!macro SameBytesFunction UN
Function ${UN}SameBytes
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $R9
  StrCpy $R2 0
  ClearErrors
  FileOpen $R3 $R0 r
  ${IfNot} ${Errors}
    FileOpen $R4 $R1 r
    ${IfNot} ${Errors}
      FileSeek $R3 0 END $R5
      FileSeek $R4 0 END $R6
      ${If} $R5 = $R6
        FileSeek $R3 0 SET
        FileSeek $R4 0 SET
        System::Alloc 65536
        Pop $R7
        System::Alloc 65536
        Pop $R8
        StrCpy $R2 1
        ${Do}
          System::Call "kernel32::ReadFile(p R3, p R7, i 65536, *i .R5, p 0) i .R9"
          ${If} $R9 = 0
            StrCpy $R2 0
            ${Break}
          ${EndIf}
          System::Call "kernel32::ReadFile(p R4, p R8, i 65536, *i .R6, p 0) i .R9"
          ${If} $R9 = 0
          ${OrIf} $R5 <> $R6
            StrCpy $R2 0
            ${Break}
          ${EndIf}
          ${If} $R5 = 0
            ${Break}
          ${EndIf}
          System::Call "ntdll::RtlCompareMemory(p R7, p R8, p R5) p .R9"
          ${If} $R9 <> $R5
            StrCpy $R2 0
            ${Break}
          ${EndIf}
        ${Loop}
        System::Free $R7
        System::Free $R8
      ${EndIf}
      FileClose $R4
    ${EndIf}
    FileClose $R3
  ${EndIf}
  Pop $R9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd
!macroend

!insertmacro InUseFunction ""
!insertmacro InUseFunction "un."
!insertmacro SameBytesFunction ""
!insertmacro SameBytesFunction "un."

; ---- The installer ---------------------------------------------------------

Var OtherMode
Var OtherFolder

; The other install mode's install of the panel, if there is one elsewhere:
; $OtherMode ("for all users" or "for you") and $OtherFolder, else "".
Function FindTheOtherInstall
  StrCpy $OtherMode ""
  ${If} $MultiUser.InstallMode == "AllUsers"
    ReadRegStr $OtherFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $0 "for you"
  ${Else}
    ReadRegStr $OtherFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $0 "for all users"
  ${EndIf}
  ${If} $OtherFolder != ""
  ${AndIf} $OtherFolder != $INSTDIR
    StrCpy $OtherMode $0
  ${EndIf}
FunctionEnd

Function AskAboutTheOtherInstall
  Call FindTheOtherInstall
  ${If} $OtherMode != ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "${PRODUCT} is already installed $OtherMode, in $OtherFolder.$\r$\n$\r$\nThis install will be a second one: the Start menu and Apps & features will list both, by the same name. To have one, press No and uninstall the other first.$\r$\n$\r$\nInstall a second one?" IDYES +2
    Abort
  ${EndIf}
FunctionEnd

; Reads a little-endian double word from the file HANDLE into OUT ($9 is
; its scratch).
!macro ReadDword HANDLE OUT
  FileReadWord ${HANDLE} ${OUT}
  FileReadWord ${HANDLE} $9
  IntOp $9 $9 << 16
  IntOp ${OUT} ${OUT} | $9
!macroend

; $R2 = 1 when $R0 is a whole DLL of this installer's width, which the
; panel can load: its headers say so, and the file holds every section
; they list.
Function IsLoadableDll
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $9
  StrCpy $R2 0
  ClearErrors
  FileOpen $R3 $R0 r
  ${IfNot} ${Errors}
    FileSeek $R3 0 END $R8 ; the file's size
    FileSeek $R3 0 SET
    FileReadWord $R3 $R4
    FileSeek $R3 0x3C SET
    !insertmacro ReadDword $R3 $R5 ; where the PE header begins
    ${If} $R4 = 0x5A4D
    ${AndIf} $R5 > 0
    ${AndIf} $R5 < $R8
      FileSeek $R3 $R5 SET
      !insertmacro ReadDword $R3 $R4
      FileReadWord $R3 $R7
      ${If} $R4 = 0x4550
      ${AndIf} $R7 = ${MACHINE}
        FileReadWord $R3 $R4 ; the number of sections
        FileSeek $R3 12 CUR
        FileReadWord $R3 $R6 ; the optional header's size
        FileReadWord $R3 $R7 ; the characteristics
        IntOp $R7 $R7 & 0x2000
        ${If} $R7 <> 0
        ${AndIf} $R4 > 0
          IntOp $R5 $R5 + 24
          IntOp $R5 $R5 + $R6 ; the section table
          StrCpy $R2 1
          ${DoWhile} $R4 > 0
            IntOp $R6 $R5 + 16
            FileSeek $R3 $R6 SET
            ClearErrors
            !insertmacro ReadDword $R3 $R6 ; the section's size in the file
            !insertmacro ReadDword $R3 $R7 ; where in the file it begins
            ${If} ${Errors}
            ${OrIf} $R6 < 0
            ${OrIf} $R7 < 0
              StrCpy $R2 0
              ${Break}
            ${EndIf}
            IntOp $R6 $R6 + $R7
            ${If} $R6 > $R8
              StrCpy $R2 0
              ${Break}
            ${EndIf}
            IntOp $R5 $R5 + 40
            IntOp $R4 $R4 - 1
          ${Loop}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FileClose $R3
  ${EndIf}
  Pop $9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

Var Size

!macro AddSize FILE
  ${If} ${FileExists} "${FILE}"
    FileOpen $0 "${FILE}" r
    FileSeek $0 0 END $1
    FileClose $0
    IntOp $Size $Size + $1
  ${EndIf}
!macroend

Section "${PRODUCT}" SectionPanel
  SectionIn RO
  Call StopWhileInUse
  Call FindTheOtherInstall
  ${If} $OtherMode != ""
    DetailPrint "${PRODUCT} is installed $OtherMode as well, in $OtherFolder: Windows will list both."
  ${EndIf}
  InitPluginsDir
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  ; The simulated board, unless a board's own Driver.dll is there already.
  ; A file of that name that the panel cannot load is kept beside it.
  ${If} ${FileExists} "$INSTDIR\Driver.dll"
    StrCpy $R0 "$INSTDIR\Driver.dll"
    Call IsLoadableDll
    ${If} $R2 != 1
      Delete "$INSTDIR\Driver.dll.old"
      Rename "$INSTDIR\Driver.dll" "$INSTDIR\Driver.dll.old"
      DetailPrint "$INSTDIR\Driver.dll is no ${BITS}-bit DLL the panel can load: kept as Driver.dll.old."
    ${EndIf}
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\Driver.dll"
    File "${SOURCE}\Driver.dll"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quorvel-demo.exe" "" "$INSTDIR\quorvel-demo.exe" 0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel-demo.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Modbus driver" SectionModbus
  SetOutPath "$INSTDIR\modbus"
  File "${SOURCE}\modbus\Driver.dll"
  File "${SOURCE}\modbus\modbus.conf"
  SetOutPath "$INSTDIR"
SectionEnd

; What the install takes: its own files, not what else the folder holds.
Section "-size" SectionSize
  StrCpy $Size 0
  !include "${SIZES}"
  !insertmacro AddSize "$INSTDIR\uninstall.exe"
  !insertmacro AddSize "$INSTDIR\modbus\Driver.dll"
  !insertmacro AddSize "$INSTDIR\modbus\modbus.conf"
  ; Driver.dll counts when it is one of the drivers installed, not a board's.
  File "/oname=$PLUGINSDIR\simulated.dll" "${SOURCE}\Driver.dll"
  File "/oname=$PLUGINSDIR\modbus.dll" "${SOURCE}\modbus\Driver.dll"
  StrCpy $R0 "$INSTDIR\Driver.dll"
  StrCpy $R1 "$PLUGINSDIR\simulated.dll"
  Call SameBytes
  ${If} $R2 != 1
    StrCpy $R1 "$PLUGINSDIR\modbus.dll"
    Call SameBytes
  ${EndIf}
  ${If} $R2 == 1
    !insertmacro AddSize "$INSTDIR\Driver.dll"
  ${EndIf}
  IntOp $Size $Size + 1023
  IntOp $Size $Size / 1024
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $Size
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPanel} $(DescribePanel)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionModbus} $(DescribeModbus)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; The drivers that the size section reads are not installed by it.
  SectionSetSize ${SectionSize} 0
  ; A folder given by /D is kept: the install mode's default would replace it.
  StrCpy $2 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $2 != ""
    StrCpy $INSTDIR $2
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/Modbus" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionModbus} ${SF_SELECTED}
  ${EndIf}
  !if ${BITS} == 64
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "${PRODUCT} ${VERSION} for 64-bit Windows cannot run on this 32-bit Windows: use the 32-bit one." /SD IDOK
      Abort
    ${EndIf}
    SetRegView 64
  !endif
FunctionEnd

; ---- The uninstaller -------------------------------------------------------

; Deletes $R0 while it holds the same bytes as $R1, the file installed.
!macro DeleteIfInstalled FILE INSTALLED
  StrCpy $R0 "${FILE}"
  StrCpy $R1 "${INSTALLED}"
  Call un.SameBytes
  ${If} $R2 == 1
    Delete "${FILE}"
  ${EndIf}
!macroend

Section "Uninstall"
  Call un.StopWhileInUse
  InitPluginsDir
  ; The files installed that a user may have replaced, to know them by.
  File "/oname=$PLUGINSDIR\simulated.dll" "${SOURCE}\Driver.dll"
  File "/oname=$PLUGINSDIR\modbus.dll" "${SOURCE}\modbus\Driver.dll"
  File "/oname=$PLUGINSDIR\modbus.conf" "${SOURCE}\modbus\modbus.conf"
  !include "${UNFILES}"
  !insertmacro DeleteIfInstalled "$INSTDIR\modbus\Driver.dll" "$PLUGINSDIR\modbus.dll"
  !insertmacro DeleteIfInstalled "$INSTDIR\modbus\modbus.conf" "$PLUGINSDIR\modbus.conf"
  RMDir "$INSTDIR\modbus"
  ; Driver.dll goes while it is the simulated board or the Modbus driver, as
  ; installed; a board's Driver.dll put in its place stays.
  !insertmacro DeleteIfInstalled "$INSTDIR\Driver.dll" "$PLUGINSDIR\simulated.dll"
  !insertmacro DeleteIfInstalled "$INSTDIR\Driver.dll" "$PLUGINSDIR\modbus.dll"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  !if ${BITS} == 64
    SetRegView 64
  !endif
  ; The install this uninstaller stands in, whichever mode the command line
  ; or the default named: the entry whose folder is this one.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
  ${AndIf} $1 != $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${ElseIf} $1 == $INSTDIR
  ${AndIf} $0 != $INSTDIR
    ${If} $MultiUser.Privileges == "Admin"
    ${OrIf} $MultiUser.Privileges == "Power"
      Call un.MultiUser.InstallMode.AllUsers
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} in $INSTDIR is installed for all users: removing it needs an administrator." /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd
