; SPDX-License-Identifier: MIT
; The Windows installer: for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Quorlin, with a Start-menu shortcut and an entry in the user's list of
; installed programs. make-installer passes VERSION, VERSION_QUAD, PUBLISHER, HOMEPAGE, STAGE (the
; folder of files to install), PAYLOAD (the include that lists them), UNINSTALLER_KB, ICON and
; OUTFILE, and SIGN when the installer and uninstaller are to be signed. /S installs and
; uninstalls silently.
;
; Exit codes, beside NSIS's own (0 done, 1 cancelled by the user):
;   2  a copy of Quorlin runs: nothing was changed (installer and uninstaller)
;   3  a newer version is installed and the user, or /S, declined to replace it: nothing changed
;   4  Windows is older than 7: nothing changed
;   5  (the registered quiet uninstall) Quorlin was removed, but not the uninstaller's own file
;   6  the install folder's path contains a "%", which the quiet uninstall command cannot carry:
;      nothing changed

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Installed files carry the time the staged files were given (the release's date), not the time
; of the build: the same source gives the same installer.
SetDateSave on

!define NAME "Quorlin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; What the installed version installed, one file name a line, read by the next install and by the
; uninstaller.
!define MANIFEST "installed-files.txt"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
  !finalize '"${SIGN}" "%1"'
!endif
!ifdef UNINSTALLER_COPY
  ; After signing: the copy is what the installer writes.
  !uninstfinalize 'cp "%1" "${UNINSTALLER_COPY}"'
!endif

Name "${NAME}"
BrandingText "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An installed copy, of this or an older version, is replaced where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "TextFunc.nsh"
!include "WinVer.nsh"
!include "WordFunc.nsh"
!include "${PAYLOAD}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorlin.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The program needs GetTickCount64 (Vista) and is built and tested for 7 onwards; a newer
; installed version is replaced only when the user agrees.
Function .onInit
  ${IfNot} ${AtLeastWin7}
    MessageBox MB_OK|MB_ICONSTOP "${NAME} needs Windows 7 or later." /SD IDOK
    SetErrorLevel 4
    Abort
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "${NAME} $0 is installed, which is newer than this ${VERSION}.$\r$\n$\r$\nReplace it with the older version?" \
        /SD IDNO IDYES downgrade
      SetErrorLevel 3
      Abort
    downgrade:
    ${EndIf}
  ${EndIf}
  ; A silent install has no folder page to refuse it on.
  ${If} ${Silent}
    Call CheckInstallFolder
    ${If} ${Errors}
      SetErrorLevel 6
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets the error flag when the registered quiet uninstall command could not name $INSTDIR: cmd
; replaces %NAME% with the variable's value wherever it stands, in quotes too, and a command line
; has no escape for it.
Function CheckInstallFolder
  ClearErrors
  ${WordFind} "$INSTDIR" "%" "E#" $R9
  ${If} ${Errors}
    ClearErrors
  ${Else}
    SetErrors
  ${EndIf}
FunctionEnd

; Refusing the folder disables Next; the text above it (1006) says why.
Function .onVerifyInstDir
  FindWindow $R8 "#32770" "" $HWNDPARENT
  GetDlgItem $R8 $R8 1006
  Call CheckInstallFolder
  ${If} ${Errors}
    SendMessage $R8 ${WM_SETTEXT} 0 \
      "STR:${NAME} cannot be installed in a folder whose path contains a percent sign (%): the command that removes it would read that as a variable. Choose another folder."
    Abort
  ${EndIf}
  SendMessage $R8 ${WM_SETTEXT} 0 "STR:$(^DirText)"
FunctionEnd

; Removes the program before anything else. Windows keeps the file of a program that runs, so a
; copy that still runs stops the install or uninstall here, while every other file and setting is
; in place: never half a program.
!macro RemoveProgramFile un
  Function ${un}RemoveProgramFile
    retry:
      ClearErrors
      Delete "$INSTDIR\quorlin.exe"
      IfErrors 0 removed
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${NAME} is running. Close every ${NAME} window, then press Retry." \
        /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Abort "${NAME} is running: nothing was changed."
    removed:
  FunctionEnd
!macroend
!insertmacro RemoveProgramFile ""
!insertmacro RemoveProgramFile "un."

; Deletes every file the installed version listed. The list lives in a folder the user can write
; to, so only plain names in the install folder are taken from it.
!macro RemoveListedFiles un
  Function ${un}RemoveListedFiles
    ClearErrors
    FileOpen $0 "$INSTDIR\${MANIFEST}" r
    IfErrors done
    next:
      ClearErrors
      FileRead $0 $1
      IfErrors close
      ${${un}TrimNewLines} "$1" $1
      ${If} $1 == ""
      ${OrIf} $1 == "."
      ${OrIf} $1 == ".."
        Goto next
      ${EndIf}
      ClearErrors
      ${${un}WordFind} "$1" "\" "E#" $2
      IfErrors 0 next
      ClearErrors
      ${${un}WordFind} "$1" "/" "E#" $2
      IfErrors 0 next
      ClearErrors
      ${${un}WordFind} "$1" ":" "E#" $2
      IfErrors 0 next
      Delete "$INSTDIR\$1"
      Goto next
    close:
      FileClose $0
      Delete "$INSTDIR\${MANIFEST}"
    done:
  FunctionEnd
!macroend
!insertmacro RemoveListedFiles ""
!insertmacro RemoveListedFiles "un."

!macro InstallPayloadFile name
  File "${STAGE}/${name}"
  FileWrite $0 "${name}$\r$\n"
!macroend

!macro DeletePayloadFile name
  Delete "$INSTDIR\${name}"
!macroend

Section "-${NAME}" SecProgram
  ; The uninstaller and the list of files, which this section writes beside the payload.
  AddSize ${UNINSTALLER_KB}
  AddSize 1
  SetOutPath "$INSTDIR"
  Call RemoveProgramFile
  ; What an older version shipped and this one does not goes with it.
  Call RemoveListedFiles
  FileOpen $0 "$INSTDIR\${MANIFEST}" w
  !insertmacro ForEachPayloadFile InstallPayloadFile
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\quorlin.exe" "" "" "" SW_SHOWNORMAL "" \
    "Hands work to a background thread without blocking the window"

  SectionGetSize ${SecProgram} $1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorlin.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; Package managers run this and believe its exit code, but the uninstaller alone exits at once,
  ; handing over to a copy of itself. Run in place (_?=) it is waited for, and a failure ends the
  ; command with its code; as a program cannot delete its own file, cmd then removes it and the
  ; folder (only when empty), and says 5 should the uninstaller's file be left. Written so that
  ; it means the same however cmd binds "&" after "if ... else".
  ; The folder after _?= cannot be quoted, so its "^" and "&" are escaped for cmd there; /v:off
  ; because a user's setting can make cmd expand !NAME! too. (A "%" never gets this far.)
  ${WordReplace} "$INSTDIR" "^" "^^" "+" $2
  ${WordReplace} "$2" "&" "^&" "+" $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$SYSDIR\cmd.exe" /d /v:off /c "start "" /wait "$INSTDIR\uninstall.exe" /S _?=$2& if errorlevel 1 (call exit %^errorlevel%) else del "$INSTDIR\uninstall.exe" 2>nul& rd "$INSTDIR" 2>nul& if exist "$INSTDIR\uninstall.exe" (exit 5) else exit 0"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Call un.RemoveProgramFile
  Call un.RemoveListedFiles
  ; Should the list be gone: what this version installs.
  !insertmacro ForEachPayloadFile DeletePayloadFile
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Run in place (the registered quiet command), the uninstaller cannot delete its own file: the
  ; command does, with the folder, once it has ended. Run from NSIS's copy of it, it does so here.
  Delete "$INSTDIR\uninstall.exe"
  SetOutPath "$TEMP"
  ; Only when empty: a folder the user chose may hold files of their own.
  RMDir "$INSTDIR"
SectionEnd
