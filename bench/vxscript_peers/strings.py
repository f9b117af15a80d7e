def main():
    total = 0
    hits = 0
    chunk = ""
    for i in range(500000):
        chunk += "item" + str(i) + ","
        if i % 100 == 99:
            total += len(chunk)
            if chunk.find("77,") >= 0:
                hits += 1
            chunk = chunk.upper()[0:0]
    print("strings %d %d" % (total, hits))


main()
