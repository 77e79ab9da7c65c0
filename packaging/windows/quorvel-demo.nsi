; The Windows installer of the panel, built by makensis (Debian's nsis) from
; the program folder; cmake/windows_installer.cmake gives it the defines:
;   VERSION, VERSION4 (as a.b.c.d), BITS (64 or 32), VENDOR, ICON, OUTFILE
;   (and SETUPNAME, its file name),
;   FILES and UNFILES (the folder's files but the drivers, written out as
;   File and Delete commands), SOURCE (the folder).
;
; It installs per machine, into Program Files\Quorvel demo, or, without
; elevation or with /CurrentUser, per user, into the user's programs folder;
; /S installs silently, /Modbus with the Modbus driver, and /D=folder (last)
; chooses the folder. A Driver.dll
; already in the folder is the user's board and is left as it is; the
; uninstaller removes what was installed and leaves what was not.

Unicode true
SetCompressor /SOLID lzma
Name "Quorvel demo"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show

!define PRODUCT "Quorvel demo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelDemo"
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!if ${BITS} == 64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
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

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quorvel demo (required)" SectionPanel
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  ; The simulated board, unless a board's own Driver.dll is there already.
  ${IfNot} ${FileExists} "$INSTDIR\Driver.dll"
    File "${SOURCE}\Driver.dll"
    FileOpen $0 "$INSTDIR\Driver.dll" r
    FileSeek $0 0 END $1
    FileClose $0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "InstalledDriverSize" $1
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

Section /o "Modbus driver (modbus\Driver.dll, and its example modbus.conf)" SectionModbus
  SetOutPath "$INSTDIR\modbus"
  File "${SOURCE}\modbus\Driver.dll"
  File "${SOURCE}\modbus\modbus.conf"
SectionEnd

Section "-size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\modbus\Driver.dll"
  Delete "$INSTDIR\modbus\modbus.conf"
  RMDir "$INSTDIR\modbus"
  ; The simulated board goes only if it was installed here and is still it:
  ; a board's Driver.dll put in its place stays.
  ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "InstalledDriverSize"
  ${If} $1 != ""
  ${AndIf} ${FileExists} "$INSTDIR\Driver.dll"
    FileOpen $0 "$INSTDIR\Driver.dll" r
    FileSeek $0 0 END $2
    FileClose $0
    ${If} $1 == $2
      Delete "$INSTDIR\Driver.dll"
    ${EndIf}
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Function .onInit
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

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  !if ${BITS} == 64
    SetRegView 64
  !endif
FunctionEnd
