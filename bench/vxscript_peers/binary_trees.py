def make(d):
    if d == 0:
        return [None, None]
    return [make(d - 1), make(d - 1)]
def check(t):
    if t[0] is None:
        return 1
    return 1 + check(t[0]) + check(t[1])
max_depth = 16
print("stretch", check(make(max_depth + 1)))
long_lived = make(max_depth)
for d in range(4, max_depth + 1, 2):
    iters = 1 << (max_depth - d + 4)
    c = 0
    for i in range(iters):
        c += check(make(d))
    print(iters, d, c)
print("long", check(long_lived))
