# Writes the man page: its OPTIONS from the program's options table (OPTIONS_TOOL prints
# them as .TP entries), its version from --version, its date the release's. Run with
# -DPROGRAM=... -DOPTIONS_TOOL=... -DDATE=YYYY-MM-DD -DOUTPUT=... (a .6 file; OUTPUT.gz is
# written too).
execute_process(COMMAND "${OPTIONS_TOOL}" OUTPUT_VARIABLE options RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OPTIONS_TOOL} failed (${rc})")
endif()
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --version failed (${rc})")
endif()

file(WRITE "${OUTPUT}" ".TH VARNELLO 6 \"${DATE}\" \"${version}\" \"Games\"
.SH NAME
varnello \\- portrait arcade game: aim a stream of balls at numbered blocks
.SH SYNOPSIS
.B varnello
[\\fIoptions\\fR]
.SH DESCRIPTION
A cannon at the bottom of a walled field fires a stream of balls at numbered blocks that
slide down in real time. With no options the game opens a window; the mouse is the finger.
.SH KEYS
.TP
.B Esc
back: pauses a run and resumes a paused one, closes a panel, and on the home screen asks before quitting
.TP
.B P, Space
pause and resume a run (Space presses the focused button while the focus ring shows)
.TP
.B Left, Right
in a run, turn the cannon while held
.TP
.B arrows, Tab, Shift+Tab
elsewhere, move the focus ring over the screen's buttons, in reading order
.TP
.B Enter
press the focused button; with none, start a run from the home screen
.TP
.B M, the mute key
sound on and off (the settings switch, kept in the profile)
.TP
.B volume keys
the effect volume in tenths; down to nothing is sound off
.TP
.B F11, Alt+Enter
fullscreen on and off
.TP
.B Ctrl+Q
quit
.PP
A gamepad aims with its left stick or d-pad in a run and moves the focus ring with the
d-pad elsewhere; A starts a run or presses the focused button, B is back and Start pauses.
Losing the window's focus or minimising it pauses a run.
.SH OPTIONS
${options}.SH ENVIRONMENT
.TP
.B VARNELLO_RESOURCES
the resource root, when no \\fB\\-\\-resources\\fR is given
.TP
.B VARNELLO_LOG
set to 1 for the verbose log (as \\fB\\-\\-verbose\\fR)
.TP
.B XDG_DATA_HOME
where the profile lives (default \\fI~/.local/share\\fR)
.SH FILES
.TP
.I $XDG_DATA_HOME/varnello/profile.sqlite
the player's profile; the local leaderboards sit beside it
")
execute_process(COMMAND gzip -9nkf "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot compress ${OUTPUT}")
endif()
