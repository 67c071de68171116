# Types of the top-level name `_plover`, which is plover._plover itself.
from plover._plover import *
