# Counting loop: 1 000 000 passes with arithmetic.
proc main {} {
    set i 0
    set s 0
    while {1} {
        incr i
        set s [expr {($s + $i * 7 + $i % 13) % 1000003}]
        if {$i == 1000000} {
            break
        }
    }
    puts $s
}
main
