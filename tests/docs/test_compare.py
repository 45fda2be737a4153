"""The example runner's comparison: a wrong number, a changed word, a missing or extra
line must fail; "..." and numbers within the tolerance must pass."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_examples import output_matches, shell_steps  # noqa: E402

MATRIX = "Inductance matrix [picohenries/micrometer]:\n\n0.274264  0.0156359\n"


class CompareTest(unittest.TestCase):
    def test_cases(self):
        cases = [  # shown, printed, rtol, matches
            (MATRIX, MATRIX, 1e-4, True),
            (MATRIX, MATRIX.replace("0.274264", "0.274265"), 1e-4, True),
            (MATRIX, MATRIX.replace("0.274264", "0.274265"), 0, False),
            (MATRIX, MATRIX.replace("0.274264", "0.2752"), 1e-4, False),
            (MATRIX, MATRIX.replace("picohenries", "nanohenries"), 1e-4, False),
            (MATRIX, MATRIX + "one more line\n", 1e-4, False),
            (MATRIX, "\n" + MATRIX + "  \n\n", 1e-4, True),
            ("...\n0.274264  0.0156359", "a\nb\nc\n" + MATRIX, 1e-4, True),
            ("head\n...\n0.274264  0.0156359", "a\n" + MATRIX, 1e-4, False),
            ("head\n...\ntail", "head\ntail", 1e-4, True),
            ("0.274264  0.0156359", "0.274264  0.0156359  7", 1e-4, False),
            ("1e-06", "1e-6", 0, True),
        ]
        for shown, printed, rtol, matches in cases:
            with self.subTest(shown=shown, printed=printed, rtol=rtol):
                self.assertEqual(output_matches(shown, printed, rtol), matches)

    def test_shell_steps(self):
        steps = shell_steps("$ quorl --version\nquorl 2.0\n$ true\n")
        self.assertEqual(steps, [("quorl --version", "quorl 2.0"), ("true", "")])
        with self.assertRaises(ValueError):
            shell_steps("output before any command\n$ true\n")


if __name__ == "__main__":
    unittest.main()
