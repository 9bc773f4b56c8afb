# Quicksort of 30 000 numbers from the minimal standard generator (Park and
# Miller, Schrage's method: every step stays within 32-bit integers).
proc random {seedVar} {
    upvar 1 $seedVar seed
    set hi [expr {$seed / 127773}]
    set lo [expr {$seed % 127773}]
    set seed [expr {16807 * $lo - 2836 * $hi}]
    if {$seed <= 0} {
        incr seed 2147483647
    }
    return $seed
}

proc quicksort {listVar lo hi} {
    upvar 1 $listVar a
    if {$lo >= $hi} {
        return
    }
    set pivot [lindex $a [expr {($lo + $hi) / 2}]]
    set i $lo
    set j $hi
    while {$i <= $j} {
        while {[lindex $a $i] < $pivot} {
            incr i
        }
        while {[lindex $a $j] > $pivot} {
            incr j -1
        }
        if {$i <= $j} {
            set t [lindex $a $i]
            lset a $i [lindex $a $j]
            lset a $j $t
            incr i
            incr j -1
        }
    }
    quicksort a $lo $j
    quicksort a $i $hi
}

proc main {} {
    set seed 42
    set n 30000
    # Index 0 is unused, so that the indexes run from 1 to n as in the others.
    set a [list 0]
    for {set i 1} {$i <= $n} {incr i} {
        lappend a [expr {[random seed] % 1000000}]
    }
    quicksort a 1 $n
    set unordered 0
    for {set i 2} {$i <= $n} {incr i} {
        if {[lindex $a [expr {$i - 1}]] > [lindex $a $i]} {
            incr unordered
        }
    }
    puts [lindex $a 1]
    puts [lindex $a [expr {$n / 2}]]
    puts [lindex $a $n]
    puts $unordered
}
main
