# The floor for a large drop: a plain wish window that takes files with
# tkdnd's own handling of the drop, and a timer every 10 ms whose lateness
# is a stall of the event loop. From the moment files are dragged over it,
# it keeps the longest stall; a second after the drop it prints the number
# of paths and that stall in ms, and ends.
package require tkdnd
wm title . "Plain drop target"
wm geometry . 600x400
label .drop_area -text "Drop here"
pack .drop_area -expand 1 -fill both
tkdnd::drop_target register .drop_area DND_Files
set ::longest 0.0
proc tick {due} {
    set late [expr {([clock microseconds] - $due) / 1000.0}]
    if {$late > $::longest} {set ::longest $late}
    after 10 [list tick [expr {[clock microseconds] + 10000}]]
}
tick [clock microseconds]
bind .drop_area <<DropEnter>> {set ::longest 0.0; return copy}
bind .drop_area <<Drop>> {
    set ::paths [llength %D]
    after 1000 {puts "$::paths $::longest"; exit}
    return copy
}
