# Fannkuch-redux of 8: checksum and the largest number of flips.
proc fannkuch {n} {
    set perm1 {}
    for {set i 0} {$i < $n} {incr i} {
        lappend perm1 $i
    }
    set count [lrepeat $n 0]
    set maxFlips 0
    set checksum 0
    set permCount 0
    set r $n
    while {1} {
        while {$r != 1} {
            lset count [expr {$r - 1}] $r
            incr r -1
        }
        set perm $perm1
        set flips 0
        set k [lindex $perm 0]
        while {$k != 0} {
            set i 0
            set j $k
            while {$i < $j} {
                set t [lindex $perm $i]
                lset perm $i [lindex $perm $j]
                lset perm $j $t
                incr i
                incr j -1
            }
            incr flips
            set k [lindex $perm 0]
        }
        if {$flips > $maxFlips} {
            set maxFlips $flips
        }
        if {$permCount % 2 == 0} {
            incr checksum $flips
        } else {
            incr checksum -$flips
        }
        # The next permutation.
        while {1} {
            if {$r == $n} {
                return [list $checksum $maxFlips]
            }
            set perm0 [lindex $perm1 0]
            for {set i 0} {$i < $r} {incr i} {
                lset perm1 $i [lindex $perm1 [expr {$i + 1}]]
            }
            lset perm1 $r $perm0
            lset count $r [expr {[lindex $count $r] - 1}]
            if {[lindex $count $r] > 0} {
                break
            }
            incr r
        }
        incr permCount
    }
}

proc main {} {
    lassign [fannkuch 8] checksum maxFlips
    puts $checksum
    puts $maxFlips
}
main
