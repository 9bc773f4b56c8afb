# 10 000 string concatenations, then the length.
proc main {} {
    set s ""
    set i 0
    while {1} {
        incr i
        set s "${s}x"
        if {$i == 10000} {
            break
        }
    }
    puts [string length $s]
}
main
