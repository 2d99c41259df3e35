#!/usr/bin/env python3
"""Where the time of limit_bench's moves goes, from a scheduler trace.

Reads limit_bench's --exchanges file and `perf script --ns` output of a
`perf record -k mono -a` taken over the same run (bench/limit_trace.sh
takes both), and prints two tables:

  - every inter-processor interrupt sent to an idle (halted) CPU, by how
    long that CPU had been idle, and the time until it took the interrupt:
    on a virtual machine this is the cost of waking a halted virtual CPU;
  - for the moves after a sleep (a think of 5 ms or more), by subject,
    direction and whether the subject went first after the think or
    followed the other: the latency, the wake-ups of halted CPUs on the
    way and the time spent waiting for them, the rest, and the subject's
    own time on a CPU.

Usage: limit_trace.py MOVES TRACE
"""
import bisect
import re
import sys
from collections import defaultdict

SLEEP_US = 5000
LINE = re.compile(r'\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+(\d+)\.(\d+):\s+(\S+):\s*(.*)')
SWITCH = re.compile(r'prev_pid=(\d+) .*next_pid=(\d+)')
IPI_TARGET = re.compile(r'\bcpu=(\d+)')
DELIVERIES = ('irq_vectors:call_function_single_entry', 'irq_vectors:reschedule_entry')


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * (len(values) - 1) + 0.5))] if values else 0.0


def readtrace(path):
    events = []
    with open(path) as f:
        for line in f:
            m = LINE.match(line)
            if m:
                ns = int(m.group(5)) * 1000000000 + int(m.group(6).ljust(9, '0')[:9])
                events.append((ns, int(m.group(4)), m.group(7), m.group(8)))
    events.sort()
    return events


def analyse(events):
    """IPIs to idle CPUs (send, delivery, idle ns) and each task's runs."""
    idlesince = {}
    pending = []
    ipis = []
    oncpu = {}
    runs = defaultdict(list)
    for ns, cpu, name, args in events:
        if name == 'power:cpu_idle':
            idlesince[cpu] = ns if args.startswith('state=1 ') else None
        elif name == 'ipi:ipi_send_cpu':
            target = int(IPI_TARGET.search(args).group(1))
            if idlesince.get(target) is not None:
                pending.append((ns, target, ns - idlesince[target]))
        elif name in DELIVERIES:
            still = []
            for p in pending:
                if p[1] == cpu and p[0] <= ns:
                    ipis.append((p[0], ns, p[2]))
                else:
                    still.append(p)
            pending = still
        elif name == 'sched:sched_switch':
            m = SWITCH.search(args)
            if m is None:
                continue
            if cpu in oncpu:
                task, since = oncpu[cpu]
                runs[task].append((since, ns))
            oncpu[cpu] = (int(m.group(2)), ns)
    ipis.sort()
    return ipis, runs


def overlap(intervals, start, end):
    return sum(max(0, min(b, end) - max(a, start)) for a, b in intervals if b > start and a < end)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        header = f.readline().split()
        moves = [dict(zip(header, line.split())) for line in f if line.strip()]
    ipis, runs = analyse(readtrace(sys.argv[2]))

    buckets = [(0.5, '< 0.5'), (2, '0.5-2'), (5, '2-5'), (10, '5-10'), (30, '10-30'), (float('inf'), '>= 30')]
    byidle = defaultdict(list)
    for send, delivered, idle in ipis:
        ms = idle / 1e6
        label = next(name for bound, name in buckets if ms < bound)
        byidle[label].append((delivered - send) / 1000.0)
    print('| idle CPU woken, idle for (ms) | interrupts | until taken, median (us) | p90 (us) |')
    print('|---|---|---|---|')
    for _, label in buckets:
        if byidle[label]:
            v = byidle[label]
            print('| %s | %d | %.1f | %.1f |' % (label, len(v), percentile(v, 0.5), percentile(v, 0.9)))

    sends = [i[0] for i in ipis]
    groups = defaultdict(lambda: defaultdict(list))
    for m in moves:
        if float(m['think_us']) < SLEEP_US:
            continue
        start, end = int(m['start_ns']), int(m['end_ns'])
        k = bisect.bisect_left(sends, start)
        count, waited = 0, 0
        while k < len(ipis) and ipis[k][0] < end:
            count += 1
            waited += min(ipis[k][1], end) - ipis[k][0]
            k += 1
        g = groups[(m['direction'], m['subject'], 'went first' if m['first'] == '1' else 'followed')]
        g['latency'].append(float(m['latency_us']))
        g['ipis'].append(count)
        g['waited'].append(waited / 1000.0)
        g['rest'].append(float(m['latency_us']) - waited / 1000.0)
        g['subject'].append(overlap(runs[int(m['pid'])], start, end) / 1000.0)
    print()
    print('| moves after a sleep | moves | latency | halted CPUs woken per move (mean) '
          '| waiting for them | the rest | subject on a CPU |')
    print('|---|---|---|---|---|---|---|')
    for key in sorted(groups):
        g = groups[key]
        print('| %s, %s, %s | %d | %.1f | %.2f | %.1f | %.1f | %.1f |' % (
            'server -> program' if key[0] == 'in' else 'program -> server', key[1], key[2],
            len(g['latency']), percentile(g['latency'], 0.5), sum(g['ipis']) / len(g['ipis']),
            percentile(g['waited'], 0.5), percentile(g['rest'], 0.5), percentile(g['subject'], 0.5)))
    print('\n(medians in us)')


if __name__ == '__main__':
    main()
