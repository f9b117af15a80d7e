def main():
    s = 0
    i = 0
    while i < 10000000:
        s = (s * 31 + i) % 1000003
        i += 1
    print("loop %d" % s)


main()
