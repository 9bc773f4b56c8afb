# Binary trees of maximum depth 12: trees built by a recursive procedure and
# walked by another, as in the benchmarks game (its check values). A node is a
# list of its two subtrees; a leaf is the empty list.
proc bottomUp {depth} {
    if {$depth == 0} {
        return {}
    }
    incr depth -1
    return [list [bottomUp $depth] [bottomUp $depth]]
}

proc check {tree} {
    if {[llength $tree] == 0} {
        return 1
    }
    lassign $tree left right
    return [expr {1 + [check $left] + [check $right]}]
}

proc main {} {
    set minDepth 4
    set maxDepth 12
    puts [check [bottomUp [expr {$maxDepth + 1}]]]
    set longLived [bottomUp $maxDepth]
    set iterations 4096
    for {set d $minDepth} {$d <= $maxDepth} {incr d 2} {
        set sum 0
        for {set i 1} {$i <= $iterations} {incr i} {
            incr sum [check [bottomUp $d]]
        }
        puts $iterations
        puts $sum
        set iterations [expr {$iterations / 4}]
    }
    puts [check $longLived]
}
main
