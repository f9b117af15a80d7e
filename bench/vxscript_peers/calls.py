class Acc:
    def __init__(self):
        self.total = 0

    def add(self, x):
        self.total += x


def main():
    acc = Acc()
    for i in range(10000000):
        acc.add(i & 7)
    print("calls %d" % acc.total)


main()
