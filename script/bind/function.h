// C++ callables as Lua functions: arguments checked and converted by their
// declared types, the result pushed; overload sets chosen by count and kind.
#pragma once

#include "script/bind/stack.h"

#include <array>
#include <tuple>
#include <utility>
#include <vector>

namespace lbind {

// A value that the callable pushes itself, returning the count.
struct pushed {
    int n;
};

template <class T> struct arg_traits {
    static constexpr int width = 1;
    static bool is(lua_State* L, int i) { return stack<std::decay_t<T>>::is(L, i); }
    static void verify(lua_State* L, int i) { check<std::decay_t<T>>(L, i); }
    static decltype(auto) get(lua_State* L, int i) { return stack<std::decay_t<T>>::get(L, i); }
};

// The state itself takes no argument slot: the callable reads the rest.
template <> struct arg_traits<lua_State*> {
    static constexpr int width = 0;
    static bool is(lua_State*, int) { return true; }
    static void verify(lua_State*, int) { }
    static lua_State* get(lua_State* L, int) { return L; }
};

template <class F> struct signature : signature<decltype(&F::operator())> {
};
template <class R, class... A> struct signature<R (*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A> struct signature<R (C::*)(A...) const> {
    using result = R;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A> struct signature<R (C::*)(A...)> {
    using result = R;
    using args = std::tuple<A...>;
};

template <class Tuple> struct arity;
template <class... A> struct arity<std::tuple<A...>> {
    static constexpr int value = (0 + ... + arg_traits<A>::width);
};

// The stack index of each argument (the state takes none).
template <class... A> std::array<int, sizeof...(A) + 1> positions(int first)
{
    constexpr int widths[] = { 0, arg_traits<A>::width... };
    std::array<int, sizeof...(A) + 1> pos {};
    int p = first;
    for (size_t k = 0; k < sizeof...(A); ++k) {
        pos[k] = p;
        p += widths[k + 1];
    }
    return pos;
}

template <class... A, size_t... I>
bool args_match(lua_State* L, int first, std::tuple<A...>*, std::index_sequence<I...>)
{
    auto pos = positions<A...>(first);
    return (true && ... && arg_traits<A>::is(L, pos[I]));
}

template <class R> int push_result(lua_State* L, R&& r)
{
    if constexpr (std::is_same_v<std::decay_t<R>, pushed>)
        return r.n;
    else {
        push(L, r);
        return 1;
    }
}

template <class F, class... A, size_t... I>
int invoke(lua_State* L, int first, F& f, std::tuple<A...>*, std::index_sequence<I...>)
{
    auto pos = positions<A...>(first);
    // Checked left to right, so the first wrong argument is the one named.
    (arg_traits<A>::verify(L, pos[I]), ...);
    using R = decltype(f(arg_traits<A>::get(L, pos[I])...));
    if constexpr (std::is_void_v<R>) {
        f(arg_traits<A>::get(L, pos[I])...);
        return 0;
    } else
        return push_result(L, f(arg_traits<A>::get(L, pos[I])...));
}

// Calls f with the arguments from index `first`, checking each.
template <class F> int call_with_args(lua_State* L, int first, F& f)
{
    using args = typename signature<F>::args;
    return invoke(L, first, f, static_cast<args*>(nullptr),
        std::make_index_sequence<std::tuple_size_v<args>>());
}

// Wraps f as a bound callable.
template <class F> callable make_callable(F f)
{
    return [f = std::move(f)](lua_State* L) mutable { return call_with_args(L, 1, f); };
}

template <class F> void push_function(lua_State* L, F f)
{
    push_callable(L, make_callable(std::move(f)));
}

inline constexpr const char* noMatchText =
    "sol: no matching function call takes this number of arguments and the specified types";

// One candidate of an overload set.
struct candidate {
    int arity;
    std::function<bool(lua_State*)> matches;
    callable call;
};

template <class F> candidate make_candidate(F f)
{
    using args = typename signature<F>::args;
    constexpr int n = arity<args>::value;
    candidate c;
    c.arity = n;
    c.matches = [](lua_State* L) {
        return lua_gettop(L) == n &&
            args_match(L, 1, static_cast<args*>(nullptr),
                std::make_index_sequence<std::tuple_size_v<args>>());
    };
    c.call = make_callable(std::move(f));
    return c;
}

// The first candidate whose count and kinds fit is called; none fitting
// raises the no-match error.
template <class... F> callable overload(F... fs)
{
    std::vector<candidate> set { make_candidate(std::move(fs))... };
    return [set = std::move(set)](lua_State* L) mutable -> int {
        for (auto& c : set)
            if (c.matches(L))
                return c.call(L);
        throw error(noMatchText);
    };
}

} // namespace lbind
