# 20 000 keyed table (dict) writes, then a sum of the values over all pairs.
proc main {} {
    set t [dict create]
    set i 0
    while {1} {
        incr i
        dict set t "k$i" $i
        if {$i == 20000} {
            break
        }
    }
    set s 0
    dict for {k v} $t {
        set s [expr {($s + $v) % 1000003}]
    }
    puts $s
}
main
