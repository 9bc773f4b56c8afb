# The longest Collatz chain starting below 100 000: its start and its length
# (terms, the start and the final 1 included).
proc collatz {limit} {
    set best 0
    set bestLen 0
    for {set start 1} {$start < $limit} {incr start} {
        set n $start
        set len 1
        while {$n != 1} {
            if {$n % 2 == 0} {
                set n [expr {$n / 2}]
            } else {
                set n [expr {3 * $n + 1}]
            }
            incr len
        }
        if {$len > $bestLen} {
            set best $start
            set bestLen $len
        }
    }
    return [list $best $bestLen]
}

proc main {} {
    lassign [collatz 100000] best bestLen
    puts $best
    puts $bestLen
}
main
