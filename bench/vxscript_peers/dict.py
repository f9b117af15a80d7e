def main():
    d = {}
    for i in range(1000000):
        k = ((i % 100003) * 7919) % 100003
        if k in d:
            d[k] += 1
        else:
            d[k] = 1
    names = {}
    for i in range(200000):
        k = str(i % 1000)
        if k in names:
            names[k] += i % 7
        else:
            names[k] = 0
    check = len(d)
    for k in range(1000):
        check = (check + d[k] * k) % 1000003
    check = (check + names["7"] + len(names)) % 1000003
    print("dict %d" % check)


main()
