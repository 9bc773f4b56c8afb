# Random programs of the language for run.sh: top-level variables and a
# table, two user functions with loops and early returns, and statements
# nested up to three loops deep; each program is written out as script text
# (emit) and run by the model (expected) for the output it must print.
import random, sys
from model import M, fmt_table  # the independent model
def make(seed):
    r = random.Random(seed)
    VARS = ["a", "b", "c", "d"]
    def atom(depth, fn_ok=True):
        c = r.randrange(10)
        if c < 3: return str(r.choice([0, 1, 2, 3, 7, -5, 100, 2147483647, -2147483648, 65536]))
        if c < 6: return r.choice(VARS)
        if c < 8: return r.choice(["T[k]", "T.a", "T.n.x", "T[1]", "T[k2]"])
        if fn_ok and depth < 2 and r.random() < 0.3: return "f3(fm(%s, %s))" % (expr(depth + 1), expr(depth + 1))
        if fn_ok and depth < 2: return "%s(%s, %s)" % (r.choice(fnames), expr(depth + 1), expr(depth + 1))
        return "(" + expr(depth + 1) + ")"
    def expr(depth=0):
        if depth > 2 or r.random() < 0.3: return atom(depth)
        op = r.choice(["+", "-", "*", "/", "%", "==", "~=", "<", ">", "<=", ">=", "and", "or", "xor", "not"])
        if op == "not": return "not " + atom(depth)
        if op in ("/", "%"): return "%s %s (%s %% 7 + 8)" % (atom(depth), op, atom(depth))
        return "%s %s %s" % (expr(depth + 1), op, atom(depth))
    def stmts(loopd, n, infunc):
        lv = ["j0", "j1", "j2", "j3"] if infunc else ["i0", "i1", "i2", "i3"]
        cn = ["u0", "u1", "u2", "u3"] if infunc else ["w0", "w1", "w2", "w3"]
        L = []
        for _ in range(n):
            c = r.randrange(16)
            if c < 3 or c == 15: L.append(("set", r.choice(VARS), expr()))
            elif c < 4:
                L.append(("set", "k", "(%s) %% 5" % expr(1)))
                L.append(("if", [("k < 1", [("set", "k", "k + 5")])]))
            elif c < 6: L.append(("tset", "k", expr()))
            elif c < 7: L.append(("nset", expr()))
            elif c < 8: L.append(("print", expr()))
            elif c < 9: L.append(("cat", expr()))
            elif c < 11 and loopd < 3:
                kind = r.choice(["for", "while", "foreach"])
                if kind == "for":
                    body = stmts(loopd + 1, r.randrange(1, 4), infunc)
                    L.append(("for", lv[loopd], "(%s %% 3)" % atom(1, False), "(%s %% 4 + 1)" % atom(1, False), body))
                elif kind == "while":
                    wv = cn[loopd]; lim = r.randrange(1, 4)
                    body = [("set", wv, "%s + 1" % wv), ("if", [("%s > %d" % (wv, lim), [("break",)])])] + stmts(loopd + 1, r.randrange(1, 4), infunc)
                    L.append(("set", wv, "0"))
                    L.append(("while", body))
                else:
                    j = loopd + (4 if infunc else 0)
                    L.append(("foreach", "fk%d" % j, "fv%d" % j, stmts(loopd + 1, r.randrange(1, 4), infunc)))
            elif c < 13:
                br = [(expr(), stmts(loopd, r.randrange(1, 3), infunc))]
                if r.random() < 0.5: br.append((expr(), stmts(loopd, r.randrange(1, 3), infunc)))
                if r.random() < 0.5: br.append((None, stmts(loopd, r.randrange(1, 3), infunc)))
                L.append(("if", br))
            elif c < 14 and loopd > 0: L.append(("if", [(expr(), [(r.choice(["break", "continue"]),)])]))
            elif c < 15 and infunc: L.append(("if", [(expr(), [("return", expr())])]))
            else: L.append(("set", r.choice(VARS), expr()))
        return L
    prog = []
    for v, e in [("a", "1"), ("b", "2"), ("c", "3"), ("d", "4"), ("k", "1"), ("k2", "2")]: prog.append(("local", v, e))
    for v in ["i0", "i1", "i2", "i3", "w0", "w1", "w2", "w3"]: prog.append(("local", v, "0"))
    for j in range(8): prog += [("local", "fk%d" % j, None), ("local", "fv%d" % j, None)]
    funcs = {}
    fnames = ["f3"]
    fdefs = []
    for name in ["f1", "f2"]:
        body = [("local", "a", "x"), ("local", "b", "y"), ("local", "c", "0"), ("local", "d", "1")]
        body += [("local", v, "0") for v in ["j0", "j1", "j2", "j3", "u0", "u1", "u2", "u3"]]
        body += stmts(0, r.randrange(2, 6), True)
        body.append(("return", "a + b - c"))
        fdefs.append((name, body))
        fnames.append(name)
    main = stmts(0, r.randrange(6, 16), False)
    return prog, fdefs, main
def emit(prog, fdefs, main):
    out = []
    def e(L, d):
        ind = "  " * d
        for st in L:
            k = st[0]
            if k == "local": out.append(ind + ("local %s = %s" % (st[1], st[2]) if st[2] is not None else "local %s" % st[1]))
            elif k == "set": out.append(ind + "%s = %s" % (st[1], st[2]))
            elif k == "tset": out.append(ind + "T[k] = %s" % st[2])
            elif k == "nset": out.append(ind + "T.n.x = %s" % st[1])
            elif k == "print": out.append(ind + "Print(%s)" % st[1])
            elif k == "cat": out.append(ind + "s = s .. ToString(%s) .. \",\"" % st[1])
            elif k == "if":
                for i, (c, body) in enumerate(st[1]):
                    if i == 0: out.append(ind + "if (%s) then" % c)
                    elif c is None: out.append(ind + "else")
                    else: out.append(ind + "elseif (%s) then" % c)
                    e(body, d + 1)
                out.append(ind + "end")
            elif k == "for":
                out.append(ind + "for %s = %s, %s do" % (st[1], st[2], st[3])); e(st[4], d + 1); out.append(ind + "end")
            elif k == "while":
                out.append(ind + "while (true) do"); e(st[1], d + 1); out.append(ind + "end")
            elif k == "foreach":
                out.append(ind + "foreach %s, %s in T do" % (st[1], st[2])); e(st[3], d + 1); out.append(ind + "end")
            elif k in ("break", "continue"): out.append(ind + k)
            elif k == "return": out.append(ind + "return %s" % st[1])
    e(prog, 0)
    out.append('local s = ""')
    out.append("local T = { 5, 6, 7, 8, 9, a = 10, n = { x = 11, }, }")
    out += ["global function f3(x, y)", "  return x - y * 2", "end", "local function fm(x, y)", "  return x + y, x - y", "end"]
    for name, body in fdefs:
        out.append("local function %s(x, y)" % name); e(body, 1); out.append("end")
    e(main, 0)
    out += ["Print(a)", "Print(b)", "Print(c)", "Print(d)", "Print(s)", "Print(T)"]
    return "\n".join(out) + "\n"
def expected(prog, fdefs, main):
    m = M({})
    m.run(prog)
    m.g["s"] = ""
    m.T.update({"1": 5, "2": 6, "3": 7, "4": 8, "5": 9, "a": 10, "n": {"x": 11}})
    m.g["T"] = m.T
    for name, body in fdefs: m.funcs[name] = (None, body)
    m.run(main)
    for v in "abcd": m.out.append(str(m.g[v]))
    m.out.append('"' + m.g["s"] + '"')
    m.out.append(fmt_table(m.T))
    return "\n".join(m.out) + "\n"
if __name__ == "__main__":
    seed = int(sys.argv[1])
    p = make(seed)
    open(sys.argv[2], "w").write(emit(*p))
    open(sys.argv[3], "w").write(expected(*p))
