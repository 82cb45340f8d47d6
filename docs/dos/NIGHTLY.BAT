@ECHO OFF
REM NIGHTLY.BAT: every section of C:\BBS\TOLMEX.CFG, run by the host's nightly
REM event from any folder. What goes wrong is appended to C:\BBS\NIGHTLY.LOG.
C:\BBS\TOLMEX.EXE -q --log C:\BBS\NIGHTLY.LOG --all C:\BBS\TOLMEX.CFG
IF ERRORLEVEL 1 GOTO FAILED
GOTO DONE
:FAILED
ECHO Bulletins not converted >> C:\BBS\NIGHTLY.LOG
:DONE
