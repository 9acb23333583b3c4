// Holds the pattern of examples/dotnet/Interop.cs to what a copy of it must do where the demo does
// not go: a text getter that fails, a text result of zero, an exception that nobody checked or that
// another thread has pending, a result of no object, a good handle under an earlier failure, a
// number result in a loop, a view whose vector's wrapper is dropped, a text beyond ASCII and
// Latin-1, and an exception callback and an argument callback after a collection. Interop.cs
// builds for .NET Framework 4.7; these checks need 4.8, for GC.GetAllocatedBytesForCurrentThread.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using Vdb;

/// <summary>Reaches the pattern's helpers, and calls as a careless caller would.</summary>
sealed class Probe : Handle
{
    protected override void Delete(IntPtr self) { }

    public static string TextOf(IntPtr result) => Text(result);
    public static Supplier LinkedSupplier(Grade grade) => Check(CSharp_VDB_Grade_associatedSupplier__SWIG_1(grade));
    public static string NameOfNoGrade() => Text(CSharp_VDB_Grade_name(IntPtr.Zero));
    public static void CheckPending() => Check();

    /// <summary>The handle that CreateGrade got, whether Check returned it or threw.</summary>
    public static Grade Created;
    public static Grade CreateGrade(string name) => Check(Created = CSharp_VDB_new_Grade(name));

    /// <summary>Leaves an ArgumentNullException pending, and does not check.</summary>
    public static void LeaveFailure() => CSharp_VDB_new_Grade(null);

    [DllImport(Library)] static extern Supplier CSharp_VDB_Grade_associatedSupplier__SWIG_1(Grade self);
    [DllImport(Library)] static extern IntPtr CSharp_VDB_Grade_name(IntPtr self);
    [DllImport(Library)] static extern Grade CSharp_VDB_new_Grade([MarshalAs(UnmanagedType.LPUTF8Str)] string name);
}

static class InteropChecks
{
    static int failures;

    static int Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        Handle.RegisterCallbacks();
        Collect();  // the callbacks' delegates must outlive it

        Expect(() => Probe.TextOf(IntPtr.Zero), "null", "a text result of zero");

        // The library throws a C++ exception, and an exception callback reports it.
        using (Grade grade = Grade.Create("PA6-GF30"))
        using (PropertySet properties = grade.GetProperties())
        {
            Expect(() => properties.Get("mechanical", "modulus"),
                   "ApplicationException: no property 'modulus' in section 'mechanical'", "a property that the grade lacks");
        }

        // ü and ³ are one byte each in Latin-1 and two in UTF-8; € is not in Latin-1 at all.
        const string nonAscii = "Müller ³ €";
        Expect(() => { using (Grade grade = Grade.Create(nonAscii)) return grade.Name; }, nonAscii, "a name beyond ASCII");

        using (Grade grade = Grade.Create("PA6-GF30"))
        {
            Expect(() => Probe.NameOfNoGrade(), "ArgumentNullException: null object", "a text getter that fails");
            Expect(() => grade.Name, "PA6-GF30", "a text getter after one that failed");

            Probe.LeaveFailure();
            Expect(() => grade.Name, "ArgumentNullException: null string", "a text getter after a failure that nobody checked");
            Expect(() => grade.Name, "PA6-GF30", "the text getter once more");
            Expect(() => Probe.LinkedSupplier(grade), "null", "the supplier linked to a grade without one");

            Probe.LeaveFailure();
            Expect(() => Probe.CreateGrade("PP-T20"), "ArgumentNullException: null string", "a new grade after a failure that nobody checked");
            Expect(() => Probe.Created.IsClosed ? "freed" : "left to the finalizer", "freed", "the new grade's handle");

            string there = FailureOnAnotherThread(
                () => Expect(() => grade.Name, "PA6-GF30", "a text getter while another thread has a failure pending"));
            Expect(() => there, "ArgumentNullException: null string", "that thread's check");

            using (Material filler = Material.Create("talc")) grade.Link(filler, 0.2);
            Expect(() => BytesAllocated(() => grade.Share(0)), "0", "bytes allocated by 1000 number results");
        }

        // Too long to be kept inside the string object, so that a freed name shows.
        const string longName = "polyamide 6 with 30% glass fibre";
        using (Grade grade = Grade.Create(longName))
        using (Supplier supplier = Supplier.Create("O'Neill Polymers"))
        {
            grade.Link(supplier);
            using (GradeView view = FirstGradeOf(supplier))
            {
                Collect();
                Expect(() => view.Name, longName, "a view after its vector's wrapper was dropped and collected");
            }
        }

        WeakReference text = TextAfterStaleFailure();
        Collect();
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

    // In a frame of its own, so that nothing but the view can keep the vector's wrapper alive.
    [MethodImpl(MethodImplOptions.NoInlining)]
    static GradeView FirstGradeOf(Supplier supplier) => supplier.GetGrades().Get(0);

    /// <summary>
    /// Runs the call while another thread has a failure pending, and returns what that thread's check
    /// throws then.
    /// </summary>
    static string FailureOnAnotherThread(Action call)
    {
        string outcome = null;
        using (var failed = new ManualResetEventSlim())
        using (var called = new ManualResetEventSlim())
        {
            var thread = new Thread(() =>
            {
                Probe.LeaveFailure();
                failed.Set();
                called.Wait();
                outcome = OutcomeOf(() => { Probe.CheckPending(); return "no exception"; });
            });
            thread.Start();
            failed.Wait();
            call();
            called.Set();
            thread.Join();
        }
        return outcome;
    }

    static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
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
        string outcome = OutcomeOf(call);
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

    static string OutcomeOf(Func<object> call)
    {
        try
        {
            return call()?.ToString() ?? "null";
        }
        catch (Exception error)
        {
            return error.GetType().Name + ": " + error.Message;
        }
    }
}
