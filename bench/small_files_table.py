#!/usr/bin/env python3
"""Prints the table of bench/small_files.sh from its results file (lines "NAME WALL PEAK_KB
USER SYS", names such as backup_cold_mine_2 or pigz_warm_1):

    small_files_table.py RESULTS "mine [base]" [CATALOGUE_JSON]

Every ratio is taken within one round (the two runs met the same machine) and shown as min /
median / max over the rounds."""
import json
import statistics
import sys


def read_results(path):
    steps = {}
    with open(path) as f:
        for line in f:
            name, wall, _, user, system = line.split()
            steps[name] = (float(wall), float(user) + float(system))
    return steps


def rounds_of(steps):
    return sorted({int(name.rsplit('_', 1)[1]) for name in steps})


def spread(values):
    if not values:
        return '-'
    return '%.2f / %.2f / %.2f' % (min(values), statistics.median(values), max(values))


def ratios(steps, ours, anchor, field):
    """Per round, `ours` over `anchor` (names without the round); field 0 wall, 1 CPU."""
    out = []
    for r in rounds_of(steps):
        a, b = steps.get('%s_%d' % (ours, r)), steps.get('%s_%d' % (anchor, r))
        if a and b and b[field] > 0:
            out.append(a[field] / b[field])
    return out


def medians(steps, name):
    runs = [steps['%s_%d' % (name, r)] for r in rounds_of(steps) if '%s_%d' % (name, r) in steps]
    if not runs:
        return None
    return statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs)


def catalogue_rates(path):
    with open(path) as f:
        found = json.load(f)
    rates = {}
    for b in found.get('benchmarks', []):
        files = int(b['name'].split('files:')[1].split('/')[0])
        rates[files] = b.get('files_per_second')
    return rates


def main():
    steps = read_results(sys.argv[1])
    builds = sys.argv[2].split()
    row = '  %-44s %-22s %s'
    # What each ratio sets beside what: our step, its anchor, wall (0) or CPU (1), the goal.
    figures = [
        ('backup CPU / tar | pigz -1 CPU, cold', 'backup_cold_', 'pigz_cold', 1, '<= 1.0'),
        ('backup CPU / tar | pigz -1 CPU, warm', 'backup_warm_', 'pigz_warm', 1, '<= 1.0'),
        ('backup / tar | pigz -1 wall, cold', 'backup_cold_', 'pigz_cold', 0, '<= 0.5'),
        ('backup / tar | pigz -1 wall, warm', 'backup_warm_', 'pigz_warm', 0, '<= 1.0'),
        ('restore / tar -xzf wall, cold', 'restore_cold_', 'xzf_cold', 0, '<= 0.33'),
        ('restore CPU / tar -xzf CPU, cold', 'restore_cold_', 'xzf_cold', 1, ''),
        ('restore / cp -a wall, cold', 'restore_cold_', 'cp_cold', 0, ''),
    ]
    for build in builds:
        print('%s: ratios min / median / max over %d round(s); goal beside' %
              (build, len(rounds_of(steps))))
        for label, ours, anchor, field, goal in figures:
            print(row % (label, spread(ratios(steps, ours + build, anchor, field)), goal))
    print('Medians (wall s, CPU s):')
    names = sorted({n.rsplit('_', 1)[0] for n in steps})
    for name in names:
        wall, cpu = medians(steps, name)
        print('  %-28s %8.2f s %8.2f cpu' % (name, wall, cpu))
    if 'base' in builds:
        print('New over base (CPU ratio min / median / max, wall median); slower is CPU above 1.05:')
        slower = []
        for step in sorted({n.rsplit('_', 2)[0] for n in steps if '_mine_' in n}):
            cpu = ratios(steps, step + '_mine', step + '_base', 1)
            wall = ratios(steps, step + '_mine', step + '_base', 0)
            print('  %-28s cpu %s   wall %.3f' % (step, spread(cpu), statistics.median(wall)))
            if statistics.median(cpu) > 1.05:
                slower.append(step)
        print('  no step slower than base' if not slower else '  SLOWER: ' + ', '.join(slower))
    if len(sys.argv) > 3:
        rates = catalogue_rates(sys.argv[3])
        for files in (200000, 2000000):
            rate = rates.get(files)
            print('catalogue recording at %7d files: %s files/s (goal >= 250000)' %
                  (files, '%.0f' % rate if rate else '-'))


if __name__ == '__main__':
    main()
