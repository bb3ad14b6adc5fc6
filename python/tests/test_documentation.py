"""help(musicanalyse) is the reference: every public function, type, method and property
says what it does."""

import inspect

import musicanalyse


def public(names):
    return [name for name in names if not name.startswith("_")]


def test_everything_public_has_a_docstring():
    missing = []
    assert len(musicanalyse.__doc__) > 200
    for name in public(dir(musicanalyse)):
        member = getattr(musicanalyse, name)
        if not (member.__doc__ or "").strip():
            missing.append(name)
        if inspect.isclass(member) and not issubclass(member, BaseException):
            for attribute in public(vars(member)):
                if not (getattr(member, attribute).__doc__ or "").strip():
                    missing.append(name + "." + attribute)
    assert missing == []


def test_the_module_lists_what_it_offers():
    for name in ("analyse", "analyse_many", "Analyser", "Result", "Series", "Error",
                 "DecodeError", "SaveError", "DecodeWarning"):
        assert name in musicanalyse.__doc__, name
    assert issubclass(musicanalyse.DecodeError, musicanalyse.Error)
    assert issubclass(musicanalyse.SaveError, musicanalyse.Error)
