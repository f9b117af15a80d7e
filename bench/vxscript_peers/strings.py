total = 0
for r in range(10):
    parts = []
    for i in range(100000):
        parts.append("item" + str(i) + ";")
    n = 0
    for p in parts:
        n += len(p)
    total += n
print(total)
