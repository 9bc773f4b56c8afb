# Word counting: 10 000 lines of 10 words each (made from syllables by a
# generator), split into words, counted by word.
proc random {} {
    global seed
    set hi [expr {$seed / 127773}]
    set lo [expr {$seed % 127773}]
    set seed [expr {16807 * $lo - 2836 * $hi}]
    if {$seed <= 0} {
        incr seed 2147483647
    }
    return $seed
}

proc syllable {} {
    global syllables
    return [lindex $syllables [expr {[random] % 8}]]
}

proc main {} {
    set lines {}
    for {set l 1} {$l <= 10000} {incr l} {
        set line ""
        for {set w 1} {$w <= 10} {incr w} {
            set word [syllable][syllable]
            if {[random] % 2 == 0} {
                append word [syllable]
            }
            if {$w == 1} {
                set line $word
            } else {
                append line " " $word
            }
        }
        lappend lines $line
    }

    set counts [dict create]
    set total 0
    foreach line $lines {
        foreach word [split $line " "] {
            dict incr counts $word
            incr total
        }
    }
    set distinct 0
    set most 0
    dict for {word c} $counts {
        incr distinct
        if {$c > $most} {
            set most $c
        }
    }
    puts $total
    puts $distinct
    puts $most
    puts [dict get $counts kari]
}

set seed 7
set syllables {ka ri to ne su mo la pi}
main
