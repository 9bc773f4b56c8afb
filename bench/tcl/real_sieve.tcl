# Sieve of Eratosthenes: how many primes there are up to 500 000.
proc sieve {n} {
    set flags [lrepeat [expr {$n + 1}] 1]
    set count 0
    for {set p 2} {$p <= $n} {incr p} {
        if {[lindex $flags $p]} {
            incr count
            for {set m [expr {$p * $p}]} {$m <= $n} {incr m $p} {
                lset flags $m 0
            }
        }
    }
    return $count
}
puts [sieve 500000]
