class Counter:
    def __init__(self):
        self.total = 0
    def add(self, v):
        self.total += v
c = Counter()
for i in range(10000000):
    c.add(1)
print(c.total)
