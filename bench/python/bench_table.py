"""The benchmark table line every benchmark prints for scripts/bench.sh (see bench/BenchTable.h):
BENCH|<figure>|<ours>|<peer>|<ratio>|<goal>|<spread>"""


def bench_row(figure, ours, peer, ratio, goal, ratios):
    spread = "%.2f-%.2f" % (min(ratios), max(ratios)) if len(ratios) > 1 else "-"
    print("BENCH|%s|%s|%s|%.2f|%s|%s" % (figure, ours, peer, ratio, goal, spread), flush=True)
