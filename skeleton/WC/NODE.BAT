@ECHO OFF
REM One node of the board. The emulator starts it with WCNODEID set to the
REM node's number. After each call KESTREL.BAT hands the call to the host,
REM which logs it, and the node goes on.
REM
REM Put the command that runs the board for one call (a program, or CALL
REM and a batch file) on the SET KBOARD= line.
REM Until then the node hands over the call that NODEINFO.DAT holds for it,
REM once, and ends: a first test of the hand-off.
SET KBOARD=
:NEXT
IF "%KBOARD%"=="" GOTO ONCE
%KBOARD%
CALL C:\KESTREL\KESTREL.BAT %WCNODEID%
GOTO NEXT
:ONCE
CALL C:\KESTREL\KESTREL.BAT %WCNODEID%
