# The floor for start-up: the same window built by a plain wish script,
# with the same widgets, options and drag-and-drop registration.
package require tkdnd
wm title . "Vorlo Video Cutter (720p + 15min)"
wm geometry . 600x400
label .drop_area -text "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)" \
    -bg lightgray -font "Arial 14" -justify center
pack .drop_area -side top -padx 20 -pady 20 -expand 1 -fill both
tkdnd::drop_target register .drop_area DND_Files
bind .drop_area <<Drop>> {}
label .status_line -text "System Ready" -fg green -bd 1 -relief sunken -anchor w
pack .status_line -side bottom -fill x
