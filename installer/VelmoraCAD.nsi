; The VelmoraCAD installer (makensis, Unicode, 32-bit).
;
; Built by installer/CMakeLists.txt with these definitions:
;   VERSION    the product version a.b.c.d (the editor's version resource carries the same)
;   STAGE      folder holding the files to install (already signed)
;   OUTFILE    the installer to write
;   ICON       the program icon
;   SIGN_SCRIPT, SIGN_CERT, SIGN_KEY   optional: the signing script (installer/sign.sh) with
;              its certificate and key; the uninstaller is signed with them before it is packed
;
; Per-machine into Program Files (asks for elevation) or, when the user chooses so on the
; install-mode page or with /CurrentUser, per-user into the user's program folder. A
; folder named with /D=FOLDER (NSIS's rule: the last argument, unquoted, spaces allowed)
; or chosen on the folder page is used instead of either default; the uninstaller removes
; the program from wherever it was installed.
; Silent with /S; /Desktop adds the desktop shortcut in silent mode. The installer speaks
; the user's interface language: English on an English one, Chinese on every other. The uninstaller keeps
; the user's drawings and settings unless asked (its components page, or /Purge).

Unicode true
; zlib keeps a development build quick; the Release build passes -DCOMPRESSOR=lzma.
!ifndef COMPRESSOR
  !define COMPRESSOR zlib
!endif
SetCompressor /SOLID ${COMPRESSOR}
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define PRODUCT "VelmoraCAD"
!define PRODUCT_CN "VelmoraCAD编辑器"
!define PUBLISHER "Velmora"
!define EXE "VelmoraCAD.exe"
!define PROGID "VelmoraCAD.dxf"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRODUCT_KEY "Software\${PRODUCT}"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\${EXE}"
; The editor's main window: its class and title (the product name).
!define EDITOR_CLASS "MainWnd"

Name "${PRODUCT_CN}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_CN}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_CN} 安装程序"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_SCRIPT
  !uninstfinalize 'sh "${SIGN_SCRIPT}" "${SIGN_CERT}" "${SIGN_KEY}" "%1"' = 0
!endif

; ---- install mode: per machine (elevated) or per user ------------------------------------
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
; Called each time the install mode sets its default folder (start-up, the mode page).
!define MULTIUSER_INSTALLMODE_FUNCTION KeepCommandLineFolder
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; Chinese first: it is the language of every system that is not English.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString SecProgram ${LANG_SIMPCHINESE} "${PRODUCT_CN}（必需）"
LangString SecProgram ${LANG_ENGLISH} "${PRODUCT} (required)"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SecAssoc ${LANG_SIMPCHINESE} "用 ${PRODUCT_CN} 打开 DXF 图纸"
LangString SecAssoc ${LANG_ENGLISH} "Open DXF drawings with ${PRODUCT}"
LangString SecPurge ${LANG_SIMPCHINESE} "同时删除我的设置和下载的文件"
LangString SecPurge ${LANG_ENGLISH} "Also remove my settings and downloaded files"
LangString EditorRunning ${LANG_SIMPCHINESE} "${PRODUCT_CN} 正在运行。请先关闭它，然后点击“重试”；点击“取消”退出安装。"
LangString EditorRunning ${LANG_ENGLISH} "${PRODUCT} is running. Close it, then click Retry; Cancel quits the setup."
LangString EditorStillRunning ${LANG_SIMPCHINESE} "${PRODUCT_CN} 仍在运行，安装未进行。"
LangString EditorStillRunning ${LANG_ENGLISH} "${PRODUCT} is still running; nothing was installed."
LangString RegisterFailed ${LANG_SIMPCHINESE} "CAD 控件注册失败（代码 $0）。"
LangString RegisterFailed ${LANG_ENGLISH} "The CAD control could not be registered (code $0)."
LangString DxfDocument ${LANG_SIMPCHINESE} "DXF 图纸"
LangString DxfDocument ${LANG_ENGLISH} "DXF drawing"


; ---- the running editor --------------------------------------------------------------------
; No file may be replaced or removed while the editor runs. The update flow starts the
; installer and then closes the editor, so a silent run waits for it (up to 60 s); an
; interactive run asks the user to close it.
!macro WAIT_FOR_EDITOR UN
; $0: a window of the editor's class whose title is the product name or ends with
; " - " and it (a drawing's name first), else 0.
Function ${UN}FindEditor
  Push $2
  Push $3
  Push $4
  StrLen $4 " - ${PRODUCT_CN}"
  IntOp $4 0 - $4
  StrCpy $0 0
  ${Do}
    FindWindow $0 "${EDITOR_CLASS}" "" "" $0
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowTextW(p r0, w .r2, i ${NSIS_MAX_STRLEN})'
    StrCpy $3 $2 "" $4
    ${If} $2 == "${PRODUCT_CN}"
    ${OrIf} $3 == " - ${PRODUCT_CN}"
      ${Break}
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
FunctionEnd

Function ${UN}WaitForEditor
  StrCpy $1 0
  ${Do}
    Call ${UN}FindEditor
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${If} $1 >= 120
        SetErrorLevel 2
        Quit
      ${EndIf}
      IntOp $1 $1 + 1
      Sleep 500
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(EditorRunning)" IDRETRY +2
      Quit
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_EDITOR ""
!insertmacro WAIT_FOR_EDITOR "un."

; Tells the shell that file associations changed.
!macro NOTIFY_ASSOC
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; ---- sections --------------------------------------------------------------------------------
Section "!$(SecProgram)" SecProgramId
  SectionIn RO
  Call WaitForEditor
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ; Over an installed version: its control is unregistered first, so a class that the
  ; new control no longer has does not stay behind.
  ${If} ${FileExists} "$INSTDIR\CADEditor.dll"
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\CADEditor.dll"'
  ${EndIf}
  File "${STAGE}\${EXE}"
  File "${STAGE}\DuiLib.dll"
  File "${STAGE}\Sondrel.dll"
  File "${STAGE}\Sondrel.ini"
  File "${STAGE}\CADEditor.dll"

  ; The control's own registration (DllRegisterServer through regsvr32).
  DetailPrint 'regsvr32 /s "$INSTDIR\CADEditor.dll"'
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\CADEditor.dll"' $0
  ${If} $0 != 0
    DetailPrint "$(RegisterFailed)"
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONSTOP "$(RegisterFailed)"
    ${EndIf}
    SetErrorLevel 3
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Start menu.
  CreateDirectory "$SMPROGRAMS\${PRODUCT_CN}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_CN}\${PRODUCT_CN}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  ; Where the program is and how it was installed.
  WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${PRODUCT_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${PRODUCT_KEY}" "Version" "${VERSION}"
  WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\${EXE}"
  WriteRegStr SHCTX "${APP_PATHS_KEY}" "Path" "$INSTDIR"

  ; The uninstall entry.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_CN}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "$(SecDesktop)" SecDesktopId
  CreateShortCut "$DESKTOP\${PRODUCT_CN}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Section "$(SecAssoc)" SecAssocId
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "$(DxfDocument)"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  WriteRegStr SHCTX "Software\Classes\.dxf" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.dxf\OpenWithProgids" "${PROGID}" ""
  !insertmacro NOTIFY_ASSOC
SectionEnd

; ---- uninstall -------------------------------------------------------------------------------
Section "un.$(SecProgram)" UnSecProgramId
  SectionIn RO
  Call un.WaitForEditor
  ${If} ${FileExists} "$INSTDIR\CADEditor.dll"
    DetailPrint 'regsvr32 /s /u "$INSTDIR\CADEditor.dll"'
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\CADEditor.dll"'
  ${EndIf}
  ; Only the files this installer put there: whatever else the user keeps in the folder stays.
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\DuiLib.dll"
  Delete "$INSTDIR\Sondrel.dll"
  Delete "$INSTDIR\Sondrel.ini"
  Delete "$INSTDIR\CADEditor.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT_CN}\${PRODUCT_CN}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT_CN}"
  Delete "$DESKTOP\${PRODUCT_CN}.lnk"

  ; The association: .dxf is released only while it still names this program.
  ReadRegStr $0 SHCTX "Software\Classes\.dxf" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.dxf" ""
  ${EndIf}
  DeleteRegValue SHCTX "Software\Classes\.dxf\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.dxf\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.dxf"
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  !insertmacro NOTIFY_ASSOC

  DeleteRegKey SHCTX "${APP_PATHS_KEY}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${PRODUCT_KEY}"
SectionEnd

Section /o "un.$(SecPurge)" UnSecPurgeId
  ; The user's own data of the program: the service library's settings, downloads and
  ; sign-in (never the user's drawings, which live wherever the user saved them). The
  ; user's folders, also after a per-machine install (whose context names ProgramData).
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  RMDir /r "$APPDATA\${PRODUCT}"
  DeleteRegKey HKCU "${PRODUCT_KEY}"
SectionEnd

; ---- start-up (after the sections, whose ids it uses) -----------------------------------------
; The folder of /D=, which NSIS puts into $INSTDIR before .onInit (empty without it: the
; script names no default folder of its own). The install mode's defaults and the folder
; of an earlier install would overwrite it; it wins over both.
Var CommandLineFolder

Function KeepCommandLineFolder
  ${If} $CommandLineFolder != ""
    StrCpy $INSTDIR $CommandLineFolder
  ${EndIf}
FunctionEnd

; The user's interface language: English when its primary language is English (0x09),
; Chinese otherwise (Chinese first: it is the language of every other system).
Function ChooseLanguage
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0x3FF
  ${If} $0 = 0x09
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${Else}
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${EndIf}
FunctionEnd

Function un.ChooseLanguage
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0x3FF
  ${If} $0 = 0x09
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${Else}
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $CommandLineFolder $INSTDIR
  Call ChooseLanguage
  !insertmacro MULTIUSER_INIT
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/Desktop" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktopId}
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.ChooseLanguage
  !insertmacro MULTIUSER_UNINIT
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/Purge" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecPurgeId}
  ${EndIf}
FunctionEnd
