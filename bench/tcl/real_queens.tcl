# N-queens: the number of ways to place 10 queens on a 10 x 10 board.
proc place {row n colsVar upVar downVar} {
    upvar 1 $colsVar cols $upVar up $downVar down
    if {$row == $n} {
        return 1
    }
    set count 0
    for {set c 0} {$c < $n} {incr c} {
        set a [expr {$row + $c}]
        set b [expr {$row - $c + $n}]
        if {![lindex $cols $c] && ![lindex $up $a] && ![lindex $down $b]} {
            lset cols $c 1
            lset up $a 1
            lset down $b 1
            incr count [place [expr {$row + 1}] $n cols up down]
            lset cols $c 0
            lset up $a 0
            lset down $b 0
        }
    }
    return $count
}

proc main {} {
    set n 10
    set cols [lrepeat [expr {2 * $n + 1}] 0]
    set up $cols
    set down $cols
    puts [place 0 $n cols up down]
}
main
