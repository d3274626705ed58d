"""An analysis's findings as the test suites read them."""


def print_findings(measured, problems):
    """Prints what was measured, then one "problem:" line per fault found;
    returns the exit status, 1 when there is a problem."""
    for line in measured:
        print(f"measured: {line}")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0
