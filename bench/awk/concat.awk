# 10 000 string concatenations, then the length.
BEGIN {
    s = ""
    i = 0
    while (1) {
        i = i + 1
        s = s "x"
        if (i == 10000) break
    }
    print length(s)
}
