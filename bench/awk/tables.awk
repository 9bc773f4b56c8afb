# 20 000 keyed array writes, then a sum of the values over all pairs.
BEGIN {
    i = 0
    while (1) {
        i = i + 1
        key = "k" i
        t[key] = i
        if (i == 20000) break
    }
    s = 0
    for (k in t) s = (s + t[k]) % 1000003
    print s
}
