// Holds the pattern of examples/dotnet/Interop.cs to what a copy of it must do where the demo does
// not go: a text result of zero, an exception that nobody checked, a shared result of no object, and
// a number result in a loop.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Vdb;

/// <summary>Reaches the pattern's helpers, and calls as a careless caller would.</summary>
sealed class Probe : Handle
{
    protected override void Delete(IntPtr self) { }

    public static string TextOf(IntPtr result) => Text(result);
    public static Supplier LinkedSupplier(Grade grade) => Check(CSharp_VDB_Grade_associatedSupplier__SWIG_1(grade));

    /// <summary>Leaves an ArgumentNullException pending, and does not check.</summary>
    public static void LeaveFailure() => CSharp_VDB_new_Grade(null);

    [DllImport(Library)] static extern Supplier CSharp_VDB_Grade_associatedSupplier__SWIG_1(Grade self);
    [DllImport(Library)] static extern IntPtr CSharp_VDB_new_Grade([MarshalAs(UnmanagedType.LPUTF8Str)] string name);
}

static class InteropChecks
{
    static int failures;

    static int Main()
    {
        Handle.RegisterCallbacks();

        Expect(() => Probe.TextOf(IntPtr.Zero), "null", "a text result of zero");

        using (Grade grade = Grade.Create("PA6-GF30"))
        {
            Probe.LeaveFailure();
            Expect(() => grade.Name, "ArgumentNullException: null string", "a text getter after a failure that nobody checked");
            Expect(() => grade.Name, "PA6-GF30", "the text getter once more");
            Expect(() => Probe.LinkedSupplier(grade), "null", "the supplier linked to a grade without one");

            using (Material filler = Material.Create("talc")) grade.Link(filler, 0.2);
            Expect(() => BytesAllocated(() => grade.Share(0)), "0", "bytes allocated by 1000 number results");
        }

        WeakReference text = TextAfterStaleFailure();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        Expect(() => text.IsAlive ? "held by its GCHandle" : "collected", "collected",
               "the string of a text getter that threw");

        return failures == 0 ? 0 : 1;
    }

    // In a frame of its own, so that nothing but the GCHandle can keep the string alive.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static WeakReference TextAfterStaleFailure()
    {
        string text = new string('x', 8);
        IntPtr result = GCHandle.ToIntPtr(GCHandle.Alloc(text));
        Probe.LeaveFailure();
        Expect(() => Probe.TextOf(result), "ArgumentNullException: null string", "a text result after a failure that nobody checked");
        return new WeakReference(text);
    }

    static long BytesAllocated(Func<double> call)
    {
        call();  // compiled before it counts
        long before = GC.GetAllocatedBytesForCurrentThread();
        for (int i = 0; i < 1000; i++) call();
        return GC.GetAllocatedBytesForCurrentThread() - before;
    }

    /// <summary>Compares what a call returns, "null", or the type and message of what it throws.</summary>
    static void Expect(Func<object> call, string expected, string what)
    {
        string outcome;
        try
        {
            outcome = call()?.ToString() ?? "null";
        }
        catch (Exception error)
        {
            outcome = error.GetType().Name + ": " + error.Message;
        }
        if (outcome == expected)
        {
            Console.WriteLine($"ok      {what}: {outcome}");
        }
        else
        {
            Console.WriteLine($"FAILED  {what}: {outcome}, where {expected} was expected");
            failures++;
        }
    }
}
