# Independent model of the generated programs: parses the expression texts
# with the language's priorities and runs the statement tree.
import re
def w(x):
    x &= 0xffffffff
    return x - (1 << 32) if x >= 1 << 31 else x
PRI = {"and": 5, "or": 5, "xor": 5, "==": 6, "~=": 6, "<": 6, ">": 6, "<=": 6, ">=": 6, "+": 7, "-": 7, "*": 8, "/": 8, "%": 8}
TOK = re.compile(r"\s*(-?\d+|[A-Za-z_][A-Za-z_0-9]*|==|~=|<=|>=|[-+*/%<>(),\[\].])")
def tokens(s):
    out = []; pos = 0
    while pos < len(s):
        m = TOK.match(s, pos)
        if not m: break
        t = m.group(1); pos = m.end()
        if re.fullmatch(r"-\d+", t) and out and (out[-1] not in PRI and out[-1] not in ("(", ",", "not")):
            out += ["-", t[1:]]
        else: out.append(t)
    return out
class Stop(Exception): pass
class Ret(Exception):
    def __init__(s, v): s.v = v
class Brk(Exception): pass
class Cont(Exception): pass
def div(a, b):
    q = abs(a) // abs(b)
    return w(q if (a >= 0) == (b >= 0) else -q)
def rem(a, b):
    return w(a - div(a, b) * b)
def binop(op, a, b):
    if op == "+": return w(a + b)
    if op == "-": return w(a - b)
    if op == "*": return w(a * b)
    if op == "/": return div(a, b)
    if op == "%": return rem(a, b)
    if op == "==": return int(a == b)
    if op == "~=": return int(a != b)
    if op == "<": return int(a < b)
    if op == ">": return int(a > b)
    if op == "<=": return int(a <= b)
    if op == ">=": return int(a >= b)
    if op == "and": return w(a & b)
    if op == "or": return w(a | b)
    if op == "xor": return w(a ^ b)
class M:
    def __init__(s, funcs):
        s.g = {}; s.T = {}; s.funcs = funcs; s.out = []; s.frames = [s.g]
    def var(s, n):
        for f in reversed(s.frames[1:]):
            if n in f: return f
        return s.g
    def ev(s, text):
        s.toks = tokens(text); s.p = 0
        v = s.expr(0)
        assert s.p == len(s.toks), (text, s.toks[s.p:])
        return v
    def peek(s): return s.toks[s.p] if s.p < len(s.toks) else None
    def nxt(s): t = s.toks[s.p]; s.p += 1; return t
    def expr(s, minp):
        left = s.unary()
        while s.peek() in PRI and PRI[s.peek()] >= minp:
            op = s.nxt(); right = s.expr(PRI[op] + 1); left = binop(op, left, right)
        return left
    def unary(s):
        if s.peek() == "not":
            s.nxt(); return int(s.primary() == 0)
        return s.primary()
    def args(s):
        assert s.nxt() == "("
        vals = []
        while s.peek() != ")":
            vals.append(s.expr(0))
            if s.peek() == ",": s.nxt()
        s.nxt(); return vals
    def primary(s):
        t = s.nxt()
        if t == "(":
            v = s.expr(0); assert s.nxt() == ")"; return v
        if re.fullmatch(r"-?\d+", t): return w(int(t))
        if t == "T":
            if s.peek() == "[":
                s.nxt(); k = s.nxt(); assert s.nxt() == "]"
                key = str(s.var(k)[k]) if not re.fullmatch(r"\d+", k) else k
                return s.T[key]
            s.nxt(); f = s.nxt()
            if f == "n": s.nxt(); s.nxt(); return s.T["n"]["x"]
            return s.T[f]
        if t == "fm":
            a = s.args(); return (w(a[0] + a[1]), w(a[0] - a[1]))
        if t in ("f1", "f2", "f3"):
            a = []
            assert s.peek() == "("
            s.nxt()
            while s.peek() != ")":
                v = s.expr(0)
                if isinstance(v, tuple): a += list(v)
                else: a.append(v)
                if s.peek() == ",": s.nxt()
            s.nxt()
            saved = (s.toks, s.p)
            v = s.call(t, a)
            s.toks, s.p = saved
            return v
        return s.var(t)[t]
    def call(s, name, a):
        x, y = a[0], a[1]
        if name == "f3": return w(x - w(y * 2))
        params, body = s.funcs[name]
        fr = {"x": x, "y": y}
        s.frames.append(fr)
        try:
            s.run(body)
            v = None
        except Ret as r:
            v = r.v
        s.frames.pop()
        return v
    def assign(s, n, v): s.var(n)[n] = v
    def run(s, L):
        for st in L: s.st(st)
    def st(s, st):
        s.steps = getattr(s, "steps", 0) + 1
        if s.steps > 300000: raise Stop()
        k = st[0]
        if k == "local": s.frames[-1][st[1]] = s.ev(st[2]) if st[2] is not None else None
        elif k == "set": s.assign(st[1], s.ev(st[2]))
        elif k == "tset":
            key = str(s.var("k")["k"]); v = s.ev(st[2]); s.T[key] = v
        elif k == "nset": s.T["n"]["x"] = s.ev(st[1])
        elif k == "print": s.out.append(str(s.ev(st[1])))
        elif k == "cat":
            before = s.var("s")["s"]; v = s.ev(st[1]); s.assign("s", before + str(v) + ",")
        elif k == "if":
            for cond, body in st[1]:
                if cond is None or s.ev(cond) != 0:
                    s.run(body); return
        elif k == "for":
            v = st[1]; a = s.ev(st[2]); b = s.ev(st[3]); s.assign(v, a)
            while s.var(v)[v] <= b:
                try: s.run(st[4])
                except Brk: break
                except Cont: pass
                s.assign(v, s.var(v)[v] + 1)
        elif k == "while":
            while True:
                try: s.run(st[1])
                except Brk: break
                except Cont: pass
        elif k == "foreach":
            keys = list(s.T.keys())
            if not keys: return
            key = keys[0]
            while True:
                s.assign(st[1], key); s.assign(st[2], s.T[key])
                try: s.run(st[3])
                except Brk: break
                except Cont: pass
                keys = list(s.T.keys())
                cur = str(s.var(st[1])[st[1]])
                if cur not in keys or keys.index(cur) + 1 >= len(keys): break
                key = keys[keys.index(cur) + 1]
        elif k == "break": raise Brk()
        elif k == "continue": raise Cont()
        elif k == "return": raise Ret(s.ev(st[1]))
        elif k == "func": s.funcs[st[1]] = (None, st[2])
        elif k == "rawprint": s.out.append(st[1](s))
def fmt_table(T):
    L = ["{"]
    for k, v in T.items():
        if isinstance(v, dict): L += ["\t%s = {" % k] + ["\t\t%s = %s," % (a, b) for a, b in v.items()] + ["\t},"]
        else: L.append("\t%s = %s," % (k, v))
    L.append("}")
    return "\n".join(L)
