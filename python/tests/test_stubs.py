"""The type stubs musicanalyse.pyi, installed beside the module, say what the module really
offers: the same public names, exception bases, properties and methods, and for every
function and method the parameters pybind11 binds (names, order, keyword-only, defaults)."""

import ast
import inspect
import pathlib
import re

import pytest

import musicanalyse

STUB = pathlib.Path(musicanalyse.__file__).with_suffix(".pyi")
TREE = ast.parse(STUB.read_text(), filename=str(STUB))


def public(name):
    return not name.startswith("_")


def stub_members(body):
    """name -> the stub's definitions of it (several for an overloaded function)."""
    members = {}
    for node in body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            members.setdefault(node.name, []).append(node)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            members.setdefault(node.target.id, []).append(node)
    return members


MODULE_STUB = stub_members(TREE.body)


def is_property(node):
    return isinstance(node, ast.FunctionDef) and any(
        isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)


def split_top_level(text):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def bound_parameters(call):
    """The parameter lists pybind11 states for `call` when it is handed an argument it does
    not take: [(name, keyword_only, default or None)] per overload, self left out."""
    with pytest.raises(TypeError) as raised:
        call(__not_a_parameter__=None)
    overloads = re.findall(r"^\s*\d+\. [\w.]*\((.*)\)(?: -> .*)?$", str(raised.value), re.M)
    assert overloads, str(raised.value)
    result = []
    for text in overloads:
        parameters, keyword_only = [], False
        for part in split_top_level(text):
            if part == "*":
                keyword_only = True
                continue
            name, _, rest = part.partition(":")
            default = rest.partition("=")[2].strip() or None
            if name.strip() != "self":
                parameters.append((name.strip(), keyword_only, default))
        result.append(parameters)
    return result


def stub_parameters(function):
    arguments = function.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    parameters = [(a.arg, False, d) for a, d in zip(positional, defaults)]
    parameters += [(a.arg, True, d) for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return [(name, keyword_only, None if d is None else ast.unparse(d))
            for name, keyword_only, d in parameters if name != "self"]


def check_signatures(where, real, stubs):
    """Each stub overload takes a part of the one real parameter list, in its order and kind,
    with the real default wherever the stub has one; together they name every parameter."""
    assert len(real) == 1, f"{where}: {len(real)} bound overloads"
    real = real[0]
    named = set()
    for stub in stubs:
        parameters = stub_parameters(stub)
        names = [p[0] for p in parameters]
        real_order = [p[0] for p in real if p[0] in names]
        assert names == real_order, f"{where}: {names} against {[p[0] for p in real]}"
        for name, keyword_only, default in parameters:
            bound = next(p for p in real if p[0] == name)
            assert keyword_only == bound[1], f"{where}: {name} keyword-only differs"
            if default is not None:
                assert default == bound[2], f"{where}: {name}={default} against {bound[2]}"
        named.update(names)
    assert named == {p[0] for p in real}, f"{where}: the stubs leave out {real}"


def test_the_stub_names_every_public_name_of_the_module():
    real = {name for name in dir(musicanalyse) if public(name)} | {"__version__"}
    stub = {name for name in MODULE_STUB if public(name) or name == "__version__"}
    assert stub == real


@pytest.mark.parametrize("name", sorted(n for n in MODULE_STUB if public(n)))
def test_each_stub_definition_matches_the_module(name):
    real = getattr(musicanalyse, name)
    nodes = MODULE_STUB[name]
    if isinstance(nodes[0], ast.FunctionDef):
        check_signatures(name, bound_parameters(real), nodes)
        return
    (node,) = nodes
    assert inspect.isclass(real), name
    if node.bases:
        assert [ast.unparse(b) for b in node.bases] == [b.__name__ for b in real.__bases__]
    if issubclass(real, BaseException):
        return
    members = stub_members(node.body)
    real_public = {n for n in vars(real) if public(n)}
    assert {n for n in members if public(n)} == real_public, name
    for member, definitions in members.items():
        attribute = inspect.getattr_static(real, member)
        where = f"{name}.{member}"
        if member == "__hash__":
            assert attribute is None, where
        elif is_property(definitions[0]):
            assert isinstance(attribute, property), where
        elif member == "__eq__":
            assert member in vars(real), where
        elif member == "__init__":
            check_signatures(where, bound_parameters(real), definitions)
        else:
            check_signatures(where, bound_parameters(getattr(real, member)), definitions)

