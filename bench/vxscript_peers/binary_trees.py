def make(d):
    if d == 0:
        return [None, None]
    return [make(d - 1), make(d - 1)]


def check(t):
    if t[0] is None:
        return 1
    return 1 + check(t[0]) + check(t[1])


def main():
    max_depth, min_depth = 16, 4
    total = check(make(max_depth + 1))
    long_lived = make(max_depth)
    for d in range(min_depth, max_depth + 1, 2):
        iterations = 1 << (max_depth - d + min_depth)
        s = 0
        for _ in range(iterations):
            s += check(make(d))
        total += s
    total += check(long_lived)
    print("binary_trees %d" % total)


main()
