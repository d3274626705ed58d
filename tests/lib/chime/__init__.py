"""The chime as the tests hear it: one oracle for every suite and the bench.

notes                 the timer's clock, the player tick, the notes of a
                      pass, their divisors and pitches, and the endings
wav                   recordings read and written
analysis              a recording of a sound device: pitches, note
                      lengths, gaps, order and ending
return_analysis       the chime across a sound server's loss and return
dosbox_analysis       the chime as DOSBox's speaker sounds it
synthetic, synthetic_dosbox
                      known chimes rendered as each of those sounds them
check_*               the analyses run on known chimes, right and faulty

The commands beside this package (analyse_chime.py, analyse_return.py,
synthetic_chime.py, check_chime_analysis.py) are what the shell suites run.
"""
