"""The compiled module under its first name: ``import _plover`` gives ``plover._plover``.

The extension lives inside the ``plover`` package, beside its type stub; this
module stands in its old place so that code that imports ``_plover`` keeps
working, with the very same functions.
"""

import sys

from plover import _plover as _module

sys.modules[__name__] = _module
