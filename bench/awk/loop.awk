# Counting loop: 1 000 000 passes with arithmetic.
BEGIN {
    i = 0
    s = 0
    while (1) {
        i = i + 1
        s = (s + i * 7 + i % 13) % 1000003
        if (i == 1000000) break
    }
    print s
}
