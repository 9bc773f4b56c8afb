# Product of two 100 x 100 integer matrices held as lists of rows.
proc makeMatrix {n seed} {
    set m {}
    for {set i 1} {$i <= $n} {incr i} {
        set row {}
        for {set j 1} {$j <= $n} {incr j} {
            lappend row [expr {($i * $seed + $j) % 10}]
        }
        lappend m $row
    }
    return $m
}

proc main {} {
    set n 100
    set a [makeMatrix $n 3]
    set b [makeMatrix $n 7]
    set c [lrepeat $n [lrepeat $n 0]]
    for {set i 0} {$i < $n} {incr i} {
        for {set j 0} {$j < $n} {incr j} {
            set s 0
            for {set k 0} {$k < $n} {incr k} {
                set s [expr {$s + [lindex $a $i $k] * [lindex $b $k $j]}]
            }
            lset c $i $j $s
        }
    }
    set trace 0
    set total 0
    for {set i 0} {$i < $n} {incr i} {
        incr trace [lindex $c $i $i]
        for {set j 0} {$j < $n} {incr j} {
            incr total [lindex $c $i $j]
        }
    }
    puts $trace
    puts $total
}
main
