total = 0
for r in range(5):
    d = {}
    for i in range(200000):
        d[i] = i * 2
    for i in range(200000):
        total = (total + d[i]) % 1000003
    for i in range(0, 200000, 2):
        del d[i]
    total = (total + len(d)) % 1000003
print(total)
