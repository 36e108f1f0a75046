@ECHO OFF
REM KESTREL.BAT node [seconds]
REM Hands the call that just ended on this node to KESTREL on the host, and
REM goes on once KESTREL has finished with it. The board's after-call batch
REM file runs it with the node's number:
REM     CALL C:\KESTREL\KESTREL.BAT %WCNODEID%
REM It leaves the request NODEn.REQ in the request directory and waits until
REM the host has removed it. When the host has not done so after the given
REM seconds (default 360, at most 3600), it withdraws the request, says so and
REM leaves ERRORLEVEL 1.

REM The request directory, which holds KWAIT.COM as well. The host watches
REM the same directory (/srv/bbs/KESTREL when the emulator mounts /srv/bbs
REM as C:).
SET KESTRELQ=C:\KESTREL
SET KESTRELT=360
IF "%1"=="" GOTO USAGE
IF NOT "%2"=="" SET KESTRELT=%2

REM A request that is already there is still waiting: wait for it too.
IF EXIST %KESTRELQ%\NODE%1.REQ GOTO WAIT
REM Written under another name and then renamed, so that the host never
REM reads a request that is only half written.
ECHO KESTREL request of node %1> %KESTRELQ%\NODE%1.TMP
IF NOT EXIST %KESTRELQ%\NODE%1.TMP GOTO NOREQ
REN %KESTRELQ%\NODE%1.TMP NODE%1.REQ
IF EXIST %KESTRELQ%\NODE%1.TMP GOTO NOREN

:WAIT
ECHO KESTREL: node %1 waits for the host.
REM KWAIT halts the processor between its looks, so the wait costs next to
REM nothing; ERRORLEVEL 1 when the time was up first.
%KESTRELQ%\KWAIT %KESTRELT% %KESTRELQ%\NODE%1.REQ
IF ERRORLEVEL 2 GOTO BADWAIT
IF ERRORLEVEL 1 GOTO GIVEUP
GOTO DONE

:GIVEUP
IF EXIST %KESTRELQ%\NODE%1.REQ DEL %KESTRELQ%\NODE%1.REQ
ECHO KESTREL: no answer from the host in %KESTRELT% seconds; request withdrawn.
GOTO DONE

:BADWAIT
IF EXIST %KESTRELQ%\NODE%1.REQ DEL %KESTRELQ%\NODE%1.REQ
ECHO KESTREL: the seconds must be a number from 1 to 3600; request withdrawn.
GOTO DONE

:NOREN
DEL %KESTRELQ%\NODE%1.TMP
:NOREQ
ECHO KESTREL: cannot write the request in %KESTRELQ%.
GOTO DONE

:USAGE
ECHO Usage: CALL KESTREL.BAT node [seconds]

:DONE
SET KESTRELQ=
SET KESTRELT=
